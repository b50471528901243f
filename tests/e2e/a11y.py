#!/usr/bin/python3
"""What the application shows, read through the accessibility bus (AT-SPI), the way a screen
reader reads it: for each window of the application, every element with its role, name, text,
states and position on screen. The scenarios use it to find what to click and to read what the
user sees; input goes through the X server (xdotool), but for what a screen reader itself does
(below).

Runs as a small server: one request per line on standard input, one JSON line per answer on
standard output:
- "snapshot <pid>": the windows and their elements;
- "press <pid> <role> <name>" and "focus <pid> <role> <name>" (role and name as JSON strings):
  what a screen reader does to the first showing element of that role and name, its default
  action (the user's "press" of a button) or moving the keyboard focus to it.
"""
import json
import sys
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_TEXT = 4000
MAX_DEPTH = 60


def states_of(node):
    try:
        return sorted(s.value_nick for s in node.get_state_set().get_states())
    except Exception:  # an element that went away while it was read
        return []


def extents_of(node):
    try:
        component = node.get_component_iface()
        if component is None:
            return None
        e = component.get_extents(Atspi.CoordType.SCREEN)
        return [e.x, e.y, e.width, e.height]
    except Exception:
        return None


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is None:
            return ""
        return text.get_text(0, min(text.get_character_count(), MAX_TEXT))
    except Exception:
        return ""


def walk(node, depth, out):
    try:
        role = node.get_role_name()
        name = node.get_name() or ""
    except Exception:
        return
    out.append({
        "role": role,
        "name": name,
        "text": text_of(node),
        "states": states_of(node),
        "extents": extents_of(node),
        "depth": depth,
    })
    if depth >= MAX_DEPTH:
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            child = None
        if child is not None:
            walk(child, depth + 1, out)


def snapshot(pid):
    desktop = Atspi.get_desktop(0)
    windows = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
            app.clear_cache()
        except Exception:
            continue
        for j in range(app.get_child_count()):
            frame = app.get_child_at_index(j)
            if frame is None:
                continue
            nodes = []
            walk(frame, 0, nodes)
            if not nodes:
                continue
            top = nodes[0]
            windows.append({
                "name": top["name"],
                "role": top["role"],
                "states": top["states"],
                "extents": top["extents"],
                "nodes": nodes[1:],
            })
    return {"windows": windows}


def find_node(node, role, name, depth=0):
    try:
        if (node.get_role_name() == role and (node.get_name() or "") == name
                and Atspi.StateType.SHOWING in node.get_state_set().get_states()):
            return node
        count = node.get_child_count()
    except Exception:
        return None
    if depth >= MAX_DEPTH:
        return None
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            child = None
        found = find_node(child, role, name, depth + 1) if child is not None else None
        if found is not None:
            return found
    return None


def act(verb, pid, role, name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
            app.clear_cache()
        except Exception:
            continue
        node = find_node(app, role, name)
        if node is None:
            continue
        if verb == "press":
            action = node.get_action_iface()
            if action is None or action.get_n_actions() < 1:
                return {"error": "no action on " + role + " " + name}
            # Named before the press: the pressed button may be gone by the time it answers.
            action_name = action.get_action_name(0)
            return {"done": action.do_action(0), "action": action_name}
        return {"done": node.get_component_iface().grab_focus()}
    return {"error": "no showing " + role + " named " + name}


def main():
    for line in sys.stdin:
        parts = line.split(maxsplit=2)
        if not parts:
            continue
        try:
            if parts[0] == "snapshot" and len(parts) == 2:
                answer = snapshot(int(parts[1]))
            elif parts[0] in ("press", "focus") and len(parts) == 3:
                role, name = json.loads("[" + parts[2] + "]")
                answer = act(parts[0], int(parts[1]), role, name)
            else:
                answer = {"error": "unknown request: " + line.strip()}
        except Exception as error:  # reported to the caller, which retries
            answer = {"error": repr(error)}
        sys.stdout.write(json.dumps(answer, ensure_ascii=False) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
