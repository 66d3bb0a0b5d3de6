#!/usr/bin/python3
# Prints the accessibility tree of one application as a screen reader sees it through AT-SPI:
# one JSON object per line with the node's depth, role, name, description, states and the key
# binding of its first action (menu items show their shortcuts there).
#   atspi_tree.py <application name> [<max depth>] [--no-documents] [--showing]
# --no-documents leaves out what the web pages hold: their documents are served by the web
# processes, whose main threads answer between a page's frames, so on a busy machine reading
# them can take most of a minute.
# --showing gives only the nodes showing on screen, and reads nothing below one that is not (a
# node shows only if its parent does): the menus' hidden items are most of the tree.
import json
import sys

import pyatspi

FLAGS = ('--no-documents', '--showing')
ARGS = [arg for arg in sys.argv[1:] if arg not in FLAGS]
APP_NAME = ARGS[0]
MAX_DEPTH = int(ARGS[1]) if len(ARGS) > 1 else 40
DOCUMENTS = '--no-documents' not in sys.argv
SHOWING_ONLY = '--showing' in sys.argv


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
        # The application node itself has no showing state.
        if SHOWING_ONLY and depth > 0 and pyatspi.STATE_SHOWING not in states:
            return
        out.append({
            'depth': depth,
            'role': node.getRoleName(),
            'name': node.name or '',
            'description': node.description or '',
            'states': [pyatspi.stateToString(state) for state in states],
            'keys': key_binding(node),
        })
        if not DOCUMENTS and node.getRoleName() == 'document web':
            return
        for child in node:
            walk(child, depth + 1, out)
    except Exception:  # pylint: disable=broad-except
        return


def named(app):
    # An application that left the bus while the desktop was read has no name to give.
    try:
        return app is not None and (app.name or '').lower() == APP_NAME.lower()
    except Exception:  # pylint: disable=broad-except
        return False


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    for app in desktop:
        if named(app):
            walk(app, 0, nodes)
    for node in nodes:
        print(json.dumps(node))


main()
