"""The pages of a multi-page grey TIFF file, such as a tomogram, as a stack of slice files.

    writePages("electrode.tiff", "slices")          # slices/page0000.tif, ...
    writePages("electrode.tiff", "slices", 2)       # each voxel split in eight
    greyCounts("electrode.tiff", pages=16)          # {0: ..., 85: ..., 170: ...}

Only what a segmented scan needs is read: 8-bit grey pages, uncompressed or Deflate, in strips.
The pages are decoded here, with zlib, so that a count of their grey levels does not rest on the
libraries that read the slices.
"""
from __future__ import absolute_import, division

import collections
import os
import struct
import zlib

from radare.SWIG.common import zemerror

# Tags and the values of theirs that are understood.
WIDTH, LENGTH, BITS, COMPRESSION, PHOTOMETRIC = 256, 257, 258, 259, 262
STRIP_OFFSETS, SAMPLES, ROWS_PER_STRIP, STRIP_BYTES, PLANAR = 273, 277, 278, 279, 284
NONE, DEFLATE, OLD_DEFLATE = 1, 8, 32946
MIN_IS_BLACK = 1
# The sizes of the field types: byte, ASCII, short, long, rational.
TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8}


class Page(collections.namedtuple("Page", "width height pixels")):
    """One 8-bit grey page, its rows from the top."""


def _fail(path, reason):
    raise zemerror.ErrUserError("Cannot read the TIFF file %s: %s" % (path, reason))


def readPages(path, pages=None):
    """The first `pages` pages of the file, or all of them."""
    try:
        with open(path, "rb") as source:
            data = source.read()
    except IOError as error:
        raise zemerror.ErrUserError("Cannot read the TIFF file %s: %s" % (path, error.strerror))
    order = {"II": "<", "MM": ">"}.get(data[:2])
    if order is None or struct.unpack(order + "H", data[2:4])[0] != 42:
        _fail(path, "it is not a TIFF file")
    found = []
    offset = struct.unpack(order + "I", data[4:8])[0]
    while offset and (pages is None or len(found) < pages):
        fields, offset = _directory(path, data, order, offset)
        found.append(_page(path, data, fields))
    return found


def _directory(path, data, order, offset):
    """The fields of the directory at offset, by tag, each a tuple; and the next one's offset."""
    if offset + 2 > len(data):
        _fail(path, "a directory lies beyond its end")
    count = struct.unpack(order + "H", data[offset:offset + 2])[0]
    end = offset + 2 + 12 * count
    if end + 4 > len(data):
        _fail(path, "a directory lies beyond its end")
    fields = {}
    for entry in range(offset + 2, end, 12):
        tag, kind, n = struct.unpack(order + "HHI", data[entry:entry + 8])
        if kind not in (3, 4):
            continue  # only shorts and longs are needed
        size = TYPE_SIZES[kind] * n
        start = entry + 8
        if size > 4:
            start = struct.unpack(order + "I", data[entry + 8:entry + 12])[0]
        if start + size > len(data):
            _fail(path, "a field lies beyond its end")
        fields[tag] = struct.unpack(order + ("H" if kind == 3 else "I") * n,
                                    data[start:start + size])
    return fields, struct.unpack(order + "I", data[end:end + 4])[0]


def _page(path, data, fields):
    def value(tag, default=None):
        if tag not in fields and default is None:
            _fail(path, "a page has no field %d" % tag)
        return fields.get(tag, (default,))[0]

    width, height = value(WIDTH), value(LENGTH)
    if (value(BITS, 1), value(SAMPLES, 1), value(PLANAR, 1)) != (8, 1, 1) or \
            value(PHOTOMETRIC) != MIN_IS_BLACK:
        _fail(path, "a page is not 8-bit grey")
    compression = value(COMPRESSION, NONE)
    if compression not in (NONE, DEFLATE, OLD_DEFLATE):
        _fail(path, "a page has compression %d" % compression)
    strips = []
    for start, size in zip(fields.get(STRIP_OFFSETS, ()), fields.get(STRIP_BYTES, ())):
        if start + size > len(data):
            _fail(path, "a strip lies beyond its end")
        strip = data[start:start + size]
        try:
            strips.append(strip if compression == NONE else zlib.decompress(strip))
        except zlib.error as error:
            _fail(path, "a strip does not decompress: %s" % error)
    pixels = "".join(strips)
    if len(pixels) != width * height:
        _fail(path, "a page has %d pixels, not %d x %d" % (len(pixels), width, height))
    return Page(width, height, pixels)


def writePage(path, page):
    """A little-endian TIFF file of one page, in one Deflate strip."""
    strip = zlib.compress(page.pixels, 1)
    fields = [(WIDTH, 4, page.width), (LENGTH, 4, page.height), (BITS, 3, 8),
              (COMPRESSION, 3, DEFLATE), (PHOTOMETRIC, 3, MIN_IS_BLACK), (STRIP_OFFSETS, 4, 8),
              (SAMPLES, 3, 1), (ROWS_PER_STRIP, 4, page.height), (STRIP_BYTES, 4, len(strip))]
    directory = 8 + len(strip)
    directory += directory % 2  # a directory starts on a word boundary
    header = struct.pack("<2sHI", "II", 42, directory)
    entries = "".join(struct.pack("<HHI" + ("HH" if kind == 3 else "I"), tag, kind, 1,
                                  *((value, 0) if kind == 3 else (value,)))
                      for tag, kind, value in fields)
    try:
        with open(path, "wb") as out:
            out.write(header + strip + "\0" * (directory - 8 - len(strip)) +
                      struct.pack("<H", len(fields)) + entries + struct.pack("<I", 0))
    except IOError as error:
        raise zemerror.ErrUserError("Cannot write %s: %s" % (path, error.strerror))


def enlarged(page, factor):
    """The page with each pixel made factor x factor pixels."""
    row = bytearray(page.width * factor)
    rows = []
    for start in range(0, len(page.pixels), page.width):
        for copy in range(factor):
            row[copy::factor] = page.pixels[start:start + page.width]
        rows.append(str(row) * factor)
    return Page(page.width * factor, page.height * factor, "".join(rows))


def writePages(path, folder, factor=1, pages=None):
    """Writes the first `pages` pages, or all, to folder/page0000.tif and on, in order, with each
    voxel split into factor^3; gives the files' paths."""
    if not os.path.isdir(folder):
        try:
            os.makedirs(folder)
        except OSError as error:
            raise zemerror.ErrUserError("Cannot make the folder %s: %s" % (folder, error.strerror))
    written = []
    for page in readPages(path, pages):
        page = enlarged(page, factor) if factor > 1 else page
        for copy in range(factor):
            written.append(os.path.join(folder, "page%04d.tif" % len(written)))
            writePage(written[-1], page)
    return written


def greyCounts(path, pages=None):
    """The number of pixels at each grey level, 0 to 255, in the first `pages` pages or in all."""
    counts = collections.Counter()
    for page in readPages(path, pages):
        for level in set(page.pixels):
            counts[ord(level)] += page.pixels.count(level)
    return dict(counts)
