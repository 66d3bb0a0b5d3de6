#!/usr/bin/python3
# Prints the accessibility tree of one application as a screen reader sees it through AT-SPI:
# one JSON object per line with the node's depth, role, name, description, states and the key
# binding of its first action (menu items show their shortcuts there).
#   atspi_tree.py <application name> [<max depth>]
import json
import sys

import pyatspi

APP_NAME = sys.argv[1]
MAX_DEPTH = int(sys.argv[2]) if len(sys.argv) > 2 else 40


def key_binding(node):
    try:
        action = node.queryAction()
        return action.getKeyBinding(0) if action.nActions > 0 else ''
    except NotImplementedError:
        return ''
    except Exception:  # pylint: disable=broad-except
        return ''


def walk(node, depth, out):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        states = node.getState().getStates()
        out.append({
            'depth': depth,
            'role': node.getRoleName(),
            'name': node.name or '',
            'description': node.description or '',
            'states': [pyatspi.stateToString(state) for state in states],
            'keys': key_binding(node),
        })
        for child in node:
            walk(child, depth + 1, out)
    except Exception:  # pylint: disable=broad-except
        return


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    for app in desktop:
        if app is not None and (app.name or '').lower() == APP_NAME.lower():
            walk(app, 0, nodes)
    for node in nodes:
        print(json.dumps(node))


main()
