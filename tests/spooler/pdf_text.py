"""The text on the PDF pages of the spooler's text filter, each character in
its column. The filter embeds its monospace font by glyph number, with no
Unicode map, so text extractors see glyph numbers; the font's own character
map (the font fontconfig gives for "monospace", as the filter chose it)
turns them back into characters, and each line's start position gives its
column."""

import re
import struct
import subprocess
import zlib


def font_tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    return {data[12 + 16 * i:16 + 16 * i]: struct.unpack(">I", data[20 + 16 * i:24 + 16 * i])[0]
            for i in range(count)}


def glyph_width(data):
    """A monospace font's advance, in parts of the font size."""
    tables = font_tables(data)
    units = struct.unpack(">H", data[tables[b"head"] + 18:tables[b"head"] + 20])[0]
    return struct.unpack(">H", data[tables[b"hmtx"]:tables[b"hmtx"] + 2])[0] / units


def glyph_characters(data):
    """Glyph number -> character, from the font's Unicode BMP map (format 4)."""
    tables = font_tables(data)
    base = tables[b"cmap"]
    subtables = struct.unpack(">H", data[base + 2:base + 4])[0]
    for i in range(subtables):
        platform, encoding, offset = struct.unpack(">HHI", data[base + 4 + 8 * i:base + 12 + 8 * i])
        if (platform, encoding) == (3, 1):
            break
    else:
        raise ValueError(font_path + " has no Unicode map")
    t = base + offset
    segments = struct.unpack(">H", data[t + 6:t + 8])[0] // 2

    def words(at, signed=False):
        return struct.unpack(">%d%s" % (segments, "h" if signed else "H"), data[at:at + 2 * segments])

    ends = words(t + 14)
    starts = words(t + 16 + 2 * segments)
    deltas = words(t + 16 + 4 * segments, signed=True)
    range_at = t + 16 + 6 * segments
    ranges = words(range_at)
    glyphs = {}
    for s in range(segments):
        for c in range(starts[s], ends[s] + 1):
            if c == 0xFFFF:
                continue
            if ranges[s] == 0:
                g = (c + deltas[s]) & 0xFFFF
            else:
                at = range_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                g = struct.unpack(">H", data[at:at + 2])[0]
                g = (g + deltas[s]) & 0xFFFF if g else 0
            if g and g not in glyphs:
                glyphs[g] = chr(c)
    return glyphs


# One text object of the filter: where the line starts, the horizontal
# scaling, the font size, the glyph numbers.
TEXT_LINE = re.compile(rb"BT\s+([\d.]+) ([\d.]+) Td\s+([\d.]+) Tz\s+/\w+ ([\d.]+) Tf <([0-9a-fA-F]*)> Tj\s+ET")


def content_streams(pdf):
    data = open(pdf, "rb").read()
    for match in re.finditer(rb"<<(.*?)>>\s*stream\r?\n", data, re.S):
        body = data[match.end():data.index(b"endstream", match.end())]
        yield zlib.decompress(body) if b"FlateDecode" in match.group(1) else body


def page_text(pdf):
    """(number of pages, the page's lines from top to bottom)."""
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    font_path = subprocess.run(["fc-match", "-f", "%{file}", "monospace"], capture_output=True, text=True,
                               check=True).stdout
    font = open(font_path, "rb").read()
    glyphs, width = glyph_characters(font), glyph_width(font)
    placed = []
    for stream in content_streams(pdf):
        for x, y, scaling, size, hexits in TEXT_LINE.findall(stream):
            step = float(size) * width * float(scaling) / 100
            numbers = [int(hexits[i:i + 4], 16) for i in range(0, len(hexits), 4)]
            placed.append((-float(y), float(x), step, "".join(glyphs.get(n, "?") for n in numbers)))
    if not placed:
        return pages, ""
    left = min(x for _, x, _, _ in placed)
    rows = {}
    for y, x, step, text in placed:
        column = round((x - left) / step)
        row = rows.setdefault(y, [])
        row.extend(" " * (column - len(row)))
        row[column:column + len(text)] = text
    return pages, "\n".join("".join(rows[y]).rstrip() for y in sorted(rows))
