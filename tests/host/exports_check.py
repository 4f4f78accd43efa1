#!/usr/bin/env python3
"""Fails when a shared library exports anything beyond its entry points.

exports_check.py LIBRARY SOURCE...: the entry points are the functions the
sources mark TW_EXPORT; every other defined dynamic symbol that `nm -D`
lists (template instances of the standard library, hidden helpers that
leaked) is an error, and so is an entry point that is missing.
"""
import pathlib
import re
import sys

# The programs started here end with this check (tests/support/tied.py).
sys.dont_write_bytecode = True  # nothing written into the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import tied  # noqa: E402

# What the linker defines in every shared object.
LINKER = {"_edata", "_end", "__bss_start", "_init", "_fini"}


def main(library, sources):
    marked = set()
    for source in sources:
        with open(source, encoding="utf-8") as f:
            text = f.read()
        marked |= set(re.findall(r"^\s*TW_EXPORT\b[^(]*?\b(\w+)\s*\(", text, re.M))
    listed = tied.run(["nm", "-D", "--defined-only", "--format=posix", library],
                            check=True, capture_output=True, text=True).stdout
    exported = {line.split()[0] for line in listed.splitlines() if line.strip()}
    extra = sorted(exported - marked - LINKER)
    missing = sorted(marked - exported)
    for name in extra:
        demangled = tied.run(["c++filt", name], capture_output=True, text=True).stdout.strip()
        print(f"{library}: exports {demangled}")
    for name in missing:
        print(f"{library}: lacks its entry point {name}")
    if not marked:
        print(f"{library}: no entry points found in {' '.join(sources)}")
    print(f"{library}: {len(exported & marked)} entry points, {len(extra)} other symbols")
    return 1 if extra or missing or not marked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
