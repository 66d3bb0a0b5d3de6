#!/usr/bin/env python3
"""Prints the folder-level include graph of src/ and checks that the window shell sits low.

Every quoted #include of a file under src/ that names another folder of src/ is an edge from
the including file's folder to the included one (a file directly in src/, main.cpp, is "main").
src/shell/ (with src/shell/gtk/) may include only itself and core/, the floor below everything;
each include from src/shell/ into any other folder is listed, and the exit status is 1 if there
is one.

Usage: tools/include_graph.py [source folder, default: src/ beside this script's folder]
"""

import pathlib
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SHELL_MAY_INCLUDE = {"core", "shell"}


def folder_of(path: pathlib.PurePath) -> str:
    return path.parts[0] if len(path.parts) > 1 else "main"


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "src")
    folders = {p.name for p in root.iterdir() if p.is_dir()}
    edges: dict[str, dict[str, int]] = defaultdict(lambda: defaultdict(int))
    upward: list[str] = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in {".cpp", ".hpp", ".in"} or not source.is_file():
            continue
        relative = source.relative_to(root)
        here = folder_of(relative)
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = pathlib.PurePath(match.group(1))
            there = target.parts[0] if len(target.parts) > 1 else None
            if there not in folders or there == here:
                continue
            edges[here][there] += 1
            if here == "shell" and there not in SHELL_MAY_INCLUDE:
                upward.append(f"  src/{relative}:{number}: {match.group(1)}")

    print("Folder includes (folder -> folders it includes, with the number of includes):")
    for here in sorted(edges):
        targets = ", ".join(f"{there} ({count})" for there, count in sorted(edges[here].items()))
        print(f"  {here} -> {targets}")
    if upward:
        print(f"Includes from src/shell/ upward ({len(upward)}):")
        print("\n".join(upward))
        return 1
    print("No include from src/shell/ upward.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
