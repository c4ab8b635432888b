"""The pixels of PNG files of 8-bit RGB or RGBA, not interlaced, as the canvas saves them; the
Python here has no imaging library."""
from __future__ import absolute_import, division

import struct
import zlib


def rows(path):
    """The width and the rows of the picture, each a bytearray of red, green and blue."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is no PNG file" % path)
    position, compressed, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or interlace or colour not in (2, 6):
        raise ValueError("%s is not 8-bit RGB or RGBA without interlacing" % path)
    size = 3 if colour == 2 else 4
    raw, stride = bytearray(zlib.decompress(b"".join(compressed))), width * size
    above, found = bytearray(stride), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        unfilter(kind, line, above, size)
        found.append(line if size == 3 else bytearray(
            b for x in range(width) for b in line[x * 4:x * 4 + 3]))
        above = line
    return width, found


def unfilter(kind, line, above, size):
    """Undoes the filter of one line in place, given the line above, unfiltered."""
    for x in range(len(line)):
        left = line[x - size] if x >= size else 0
        up, corner = above[x], above[x - size] if x >= size else 0
        if kind == 1:
            line[x] = (line[x] + left) & 255
        elif kind == 2:
            line[x] = (line[x] + up) & 255
        elif kind == 3:
            line[x] = (line[x] + (left + up) // 2) & 255
        elif kind == 4:
            guess = left + up - corner
            nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                          (abs(guess - corner), 2, corner))[2]
            line[x] = (line[x] + nearest) & 255


def differing(first, second):
    """The number of pixels whose colours differ between the two pictures, of the same size."""
    width, a = rows(first)
    other, b = rows(second)
    if (width, len(a)) != (other, len(b)):
        raise ValueError("%s and %s differ in size" % (first, second))
    return sum(1 for p, q in zip(a, b) if p != q
               for x in range(width) if p[3 * x:3 * x + 3] != q[3 * x:3 * x + 3])
