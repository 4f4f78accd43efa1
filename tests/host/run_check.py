#!/usr/bin/env python3
"""Fails when scripts/run would not build a file the control reads at run
time.

run_check.py SOURCE BUILD FILE...: the targets that scripts/run in SOURCE
builds (the names after its `--target`), as ninja in BUILD would build
them, must make every FILE (absolute paths inside BUILD).
"""
import pathlib
import re
import shlex
import sys

# The programs started here end with this check (tests/support/tied.py).
sys.dont_write_bytecode = True  # nothing written into the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import tied  # noqa: E402


def main(source, build, files):
    script = (pathlib.Path(source) / "scripts" / "run").read_text(encoding="utf-8")
    targets = []
    for line in script.splitlines():
        if "--target" not in line:
            continue
        words = shlex.split(line, comments=True)
        if "--target" in words:
            targets += words[words.index("--target") + 1:]
    if not targets:
        print("scripts/run builds no --target")
        return 1
    commands = tied.run(["ninja", "-C", build, "-t", "commands", *targets], check=True,
                              capture_output=True, text=True).stdout
    missing = []
    for file in files:
        relative = str(pathlib.Path(file).relative_to(build))
        if not re.search(r"(^|[\s'\"=])(" + re.escape(file) + "|" + re.escape(relative) + r")($|[\s'\"])",
                         commands, re.M):
            missing.append(relative)
    for name in missing:
        print(f"scripts/run (targets {' '.join(targets)}) does not build {name}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
