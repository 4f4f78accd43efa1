#!/usr/bin/env python3
"""zip_folder.py OUTPUT FOLDER NAME...

Zips the named files of FOLDER into OUTPUT, in the order given, the same
bytes on every machine and in every clone: a fixed date, fixed permissions
and no extra fields (which would carry the files' access and change times).
"""
import os
import sys
import zipfile


def main() -> None:
    output, folder, *names = sys.argv[1:]
    with zipfile.ZipFile(output + ".new", "w") as archive:
        for name in names:
            entry = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as file:
                archive.writestr(entry, file.read())
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
