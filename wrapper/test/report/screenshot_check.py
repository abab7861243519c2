"""Checks a browser's screenshot (PNG) of the report's page for what the page
shows: a table's head (a row of its #eeeeee background at least WIDTH pixels
long) and bars (at least BARS pixels of #4a7bd0). Decodes the PNG itself
(8-bit RGB or RGBA, not interlaced), with zlib only. Prints what it found."""
import struct
import sys
import zlib

path, width, bars = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "rb") as file:
    data = file.read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
at, idat = 8, b""
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IHDR":
        w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        size = 3 if colour == 2 else 4
    elif kind == b"IDAT":
        idat += body
    at += 12 + length
raw, rows, previous = zlib.decompress(idat), [], bytearray(w * size)
for y in range(h):
    line = raw[y * (w * size + 1):(y + 1) * (w * size + 1)]
    kind, row = line[0], bytearray(line[1:])
    for x in range(len(row)):
        a = row[x - size] if x >= size else 0
        b = previous[x]
        c = previous[x - size] if x >= size else 0
        if kind == 1:
            row[x] = (row[x] + a) & 255
        elif kind == 2:
            row[x] = (row[x] + b) & 255
        elif kind == 3:
            row[x] = (row[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(row)
    previous = row
longest, blue = 0, 0
for row in rows:
    run = 0
    for x in range(0, len(row), size):
        pixel = tuple(row[x:x + 3])
        run = run + 1 if pixel == (0xEE, 0xEE, 0xEE) else 0
        longest = max(longest, run)
        blue += pixel == (0x4A, 0x7B, 0xD0)
print("table head %d px wide, %d px of bars" % (longest, blue))
assert longest >= width and blue >= bars, "no table or no bars"
