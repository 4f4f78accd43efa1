#!/usr/bin/env python3
"""Fails when a source includes a header of a layer above its own.

layout_check.py ROOT: the platform layers stand below everything, so
nothing under platform/ includes util/, scene/, viewer/, renderer_opengl/
or host/; the engine's libraries include nothing of host/, whose programs
(mobuview, the build's scene writers) stand on top; and only the
application's own folder and the control include the application.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# (folders whose sources are checked, include prefixes they may not use,
#  folders left out)
RULES = [
    (["platform"], ["util/", "scene/", "viewer/", "renderer_opengl/", "host/"], []),
    (["util", "scene", "viewer", "renderer_opengl", "platform"], ["host/"], []),
    (["util", "scene", "renderer_opengl", "platform"], ["scene/application/"], ["scene/application"]),
]


def main(root):
    root = pathlib.Path(root)
    faults = []
    for folders, banned, exempt in RULES:
        for folder in folders:
            for source in sorted((root / folder).rglob("*")):
                if source.suffix not in (".h", ".cpp") or not source.is_file():
                    continue
                relative = source.relative_to(root).as_posix()
                if any(relative.startswith(e + "/") for e in exempt):
                    continue
                for included in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
                    if any(included.startswith(b) for b in banned):
                        faults.append(f"{relative} includes {included}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
