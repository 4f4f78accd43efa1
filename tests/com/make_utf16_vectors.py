#!/usr/bin/env python3
"""Writes utf16_vectors.txt: UTF-8 byte strings and the UTF-16 text our BSTR
conversion must give for them, decided by Python's codecs.

Each line is "<utf-8 hex> <utf-16 code units hex> <utf-8 of that text hex>"
("-" for empty); the third is what converting the UTF-16 back gives. Bytes that are not UTF-8 decode one by one as Windows-1252; the five
bytes Windows-1252 leaves undefined map to the control characters of the
same value. Run: python3 make_utf16_vectors.py > utf16_vectors.txt
"""
import codecs


def cp1252_each(error):
    bad = error.object[error.start:error.end]
    out = ""
    for b in bad:
        try:
            out += bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            out += chr(b)
    return out, error.end


codecs.register_error("cp1252each", cp1252_each)

texts = [
    b"",
    b"Tarnwick",
    "Grüße aus Köln".encode(),
    "日本語のテキスト".encode(),
    "emoji 😀 and 𝄞 clef".encode(),
    "\u0000inside".encode(),
    "\uffff\U0010ffff edge".encode(),
    b"caf\xe9",                 # Latin-1 text, not UTF-8
    b"\x80\x81\x8d\x8f\x90\x9d\x9f",  # every Windows-1252 oddity
    b"\xe2\x82A",               # truncated sequence before ASCII
    b"\xc0\x80 overlong",
    b"\xed\xa0\x80 surrogate",
    b"\xf4\x90\x80\x80 too high",
    b"\xf0\x9f\x98",            # cut short at the end
    b"\xff\xfe",
]

for t in texts:
    u = t.decode("utf-8", errors="cp1252each")
    units = u.encode("utf-16-le")
    hex16 = " ".join(units[i + 1:i + 2].hex() + units[i:i + 1].hex() for i in range(0, len(units), 2))
    print((t.hex() or "-") + " " + (hex16.replace(" ", ",") or "-") + " " + (u.encode("utf-8").hex() or "-"))
