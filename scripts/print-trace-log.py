#!/usr/bin/env python3
"""Prints an engine trace log as UTF-8.

The engine writes its trace log as UTF-16LE; Windows Installer, asked to log
into the same file, appends its own lines as 8-bit text (and Wine's version
writes them at the start of the file, over the first lines). Each character
is therefore taken as UTF-16 where it looks like it (a byte followed by a
zero byte) and as a single 8-bit character otherwise."""
import sys

data = open(sys.argv[1], "rb").read()
out = []
i = 0
while i < len(data):
    if i + 1 < len(data) and data[i] != 0 and data[i + 1] == 0:
        out.append(data[i:i + 2].decode("utf-16-le", "replace"))
        i += 2
    elif data[i] == 0:
        i += 1
    else:
        out.append(bytes([data[i]]).decode("cp1252", "replace"))
        i += 1
sys.stdout.write("".join(out).replace("\r\n", "\n").replace("\r", "\n"))
