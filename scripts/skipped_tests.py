#!/usr/bin/env python3
"""Names each test a CTest run skipped, with the reason the test gave in its output: CTest itself
shows only "Skipped", and prints no output of a test that did not fail.

usage: skipped_tests.py <file written by ctest --output-junit>
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason(output: str) -> str:
    lines = output.splitlines()
    # GoogleTest: "<file>:<line>: Skipped", the message, then "[  SKIPPED ] <test>".
    for at, line in enumerate(lines):
        if line.endswith(": Skipped"):
            message = []
            for following in lines[at + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                if following.strip():
                    message.append(following.strip())
            if message:
                return " ".join(message)
    # The end-to-end scenarios: "# <scenario>: skipped, <reason>".
    for line in lines:
        found = re.search(r"skipped, (.+)", line)
        if found:
            return found.group(1).strip()
    return ""


def main() -> int:
    skipped = []
    for case in ElementTree.parse(sys.argv[1]).iter("testcase"):
        if case.find("skipped") is not None:
            skipped.append((case.get("name"), case.findtext("system-out") or ""))
    if not skipped:
        return 0
    print(f"{len(skipped)} test(s) skipped:")
    for name, output in skipped:
        why = reason(output)
        if why:
            print(f"  {name}: {why}")
        else:
            print(f"  {name}: no reason found in its output, which ends:")
            for line in [line for line in output.splitlines() if line.strip()][-10:]:
                print(f"    {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
