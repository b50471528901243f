#!/usr/bin/python3
"""Writes the seed corpus of a fuzz target from the unit tests of its parser: every string literal
of those tests (adjacent literals joined, escapes decoded) in a file of its own, and all of them
together, NUL-separated, in one more file for the targets that read several fields.

usage: test_seeds.py <target> <corpus directory>"""
import os
import re
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TESTS = {
    "deep_link": ["routing/deep_links_test.cpp"],
    "launch_arguments": ["routing/launch_routing_test.cpp", "routing/document_types_test.cpp",
                         "routing/start_routing_test.cpp"],
    "title": ["attention/title_reading_test.cpp", "attention/on_title_changed_test.cpp"],
    "local_path": ["local/classify_local_path_test.cpp", "local/local_server_test.cpp"],
    "file_request": ["files/request_target_test.cpp", "files/file_service_test.cpp"],
    "discovery": ["probe/discovery_document_test.cpp", "probe/diagnostic_test.cpp"],
    "settings": ["settings/settings_test.cpp"],
    "registry": ["files/registry_test.cpp"],
    "minisign": ["update/minisign_test.cpp"],
    "update_reply": ["update/update_check_test.cpp", "update/updater_test.cpp",
                     "update/update_test_support.hpp"],
}

LITERAL = re.compile(r'(?:u8)?R"([^(\s]*)\((.*?)\)\1"|(?:u8)?"((?:[^"\\\n]|\\.)*)"', re.S)
ESCAPE = re.compile(r'\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)', re.S)
SIMPLE = {"n": b"\n", "t": b"\t", "r": b"\r", "a": b"\a", "b": b"\b", "f": b"\f", "v": b"\v",
          "\\": b"\\", '"': b'"', "'": b"'", "?": b"?"}


def decode(body):
    out, last = bytearray(), 0
    for m in ESCAPE.finditer(body):
        out += body[last:m.start()].encode()
        code = m.group(1)
        if code[0] == "x":
            out.append(int(code[1:], 16) & 0xFF)
        elif code[0] in "uU":
            out += chr(int(code[1:], 16)).encode("utf-8", "surrogatepass")
        elif code[0] in "01234567":
            out.append(int(code, 8) & 0xFF)
        else:
            out += SIMPLE.get(code, code.encode())
        last = m.end()
    return bytes(out + body[last:].encode())


def literals(text):
    """The literals of a C++ text, adjacent ones (only white space between) joined."""
    found, end = [], None
    for m in LITERAL.finditer(text):
        value = m.group(2).encode() if m.group(2) is not None else decode(m.group(3))
        if end is not None and found and text[end:m.start()].strip() == "":
            found[-1] += value
        else:
            found.append(value)
        end = m.end()
    return found


def main(target, out):
    os.makedirs(out, exist_ok=True)
    seeds = []
    for name in TESTS[target]:
        with open(os.path.join(SOURCE, "tests", "unit", name), encoding="utf-8") as f:
            seeds += literals(f.read())
    seeds = list(dict.fromkeys(seeds))
    for i, seed in enumerate(seeds):
        with open(os.path.join(out, "test-%d" % i), "wb") as f:
            f.write(seed)
    with open(os.path.join(out, "test-all"), "wb") as f:
        f.write(b"\0".join(seeds))
    print("%s: %d seeds" % (target, len(seeds) + 1))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in TESTS:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
