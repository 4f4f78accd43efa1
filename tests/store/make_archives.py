#!/usr/bin/env python3
"""Makes the archives the zip store tests read, once per build.

make_archives.py OUT writes OUT/src/ (the files packed into every archive),
the archives made by Python's zipfile and by the zip program, an archive with
duplicate and over-long names, and one whose entry fails its CRC check.
"""
import os
import random
import shutil
import subprocess
import sys
import warnings
import zipfile

WORDS = [b"vertex ", b"normal ", b"texture ", b"scene ", b"light ", b"0.125 ", b"\n", b"\x01\x02"]


def sample(size, seed):
    """Bytes that compress somewhat but not to nothing: words and noise."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        if rng.randrange(4) == 0:
            out.append(rng.randrange(256))
        else:
            out += WORDS[rng.randrange(8)]
    return bytes(out[:size])


FILES = {
    "shaderheader.fx": b"// header\nfloat4x4 world;\n",
    "big.bin": sample(300000, 21),
    "sub/dir/file.txt": sample(20000, 22),
    "sub/Grid.layers": b"Default\nGrid\n",
    "empty.txt": b"",
}
LONG_NAME = "n" * 300 + ".txt"


def main(out):
    tmp = out + ".tmp"
    shutil.rmtree(tmp, ignore_errors=True)
    src = os.path.join(tmp, "src")
    for name, data in FILES.items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    warnings.simplefilter("ignore")  # zipfile warns about the duplicate name
    for method, name in ((zipfile.ZIP_STORED, "py_stored.zip"), (zipfile.ZIP_DEFLATED, "py_deflated.zip")):
        with zipfile.ZipFile(os.path.join(tmp, name), "w", method) as z:
            z.writestr("sub/", b"")
            z.writestr("sub/dir/", b"")
            for entry in sorted(FILES):
                z.write(os.path.join(src, entry), entry)
    with zipfile.ZipFile(os.path.join(tmp, "py_odd.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("dup.txt", b"first")
        z.writestr("dup.txt", b"second")
        z.writestr(LONG_NAME, b"long")
    for level, name in (("-9", "zip_deflated.zip"), ("-0", "zip_stored.zip")):
        subprocess.run(["zip", "-q", "-r", level, os.path.join(os.path.abspath(tmp), name), "."], cwd=src, check=True)

    # A stored entry with one byte changed after its CRC was taken.
    damaged = os.path.join(tmp, "crc.zip")
    body = b"the bytes of a damaged entry"
    with zipfile.ZipFile(damaged, "w", zipfile.ZIP_STORED) as z:
        z.writestr("damaged.txt", body)
        z.writestr("sound.txt", b"a sound entry")
    data = bytearray(open(damaged, "rb").read())
    at = data.index(body)
    data[at] ^= 0x20
    with open(damaged, "wb") as f:
        f.write(data)

    shutil.rmtree(out, ignore_errors=True)
    os.rename(tmp, out)


if __name__ == "__main__":
    main(sys.argv[1])
