#!/usr/bin/env python3
"""Checks that the pages of a PDF made from a JPEG-compressed TIFF hold the TIFF's JPEG data.

    tiff_jpeg_streams.py TIFF PDF

For page k, the k-th DCT image stream of the PDF must start with SOI and the TIFF page's
JPEGTables segments, and hold the scan data of every strip of the page unchanged and in order
(each strip's bytes after its scan header; strips are joined by restart markers, which may
stand between them). Prints one line and exits 0 when every page does, 1 otherwise.
Classic little- or big-endian TIFF; the PDF's streams are read through qpdf's JSON.
"""
import base64
import json
import struct
import subprocess
import sys


def tiff_pages(path):
    data = open(path, "rb").read()
    order = "<" if data[:2] == b"II" else ">"
    (offset,) = struct.unpack(order + "I", data[4:8])
    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 7: 1}
    pages = []
    while offset:
        (count,) = struct.unpack(order + "H", data[offset:offset + 2])
        tags = {}
        for i in range(count):
            entry = data[offset + 2 + 12 * i:offset + 14 + 12 * i]
            tag, kind, n = struct.unpack(order + "HHI", entry[:8])
            size = sizes.get(kind, 4) * n
            raw = entry[8:12] if size <= 4 else data[struct.unpack(order + "I", entry[8:12])[0]:][:size]
            if kind == 3:
                tags[tag] = list(struct.unpack(order + "%dH" % n, raw[:2 * n]))
            elif kind == 4:
                tags[tag] = list(struct.unpack(order + "%dI" % n, raw[:4 * n]))
            else:
                tags[tag] = raw[:size]
        (offset,) = struct.unpack(order + "I", data[offset + 2 + 12 * count:offset + 6 + 12 * count])
        strips = [data[o:o + c] for o, c in zip(tags[273], tags[279])]
        pages.append((tags.get(347, b""), strips))
    return pages


def scan_data(strip):
    """The strip's bytes after its first scan header, without a final EOI."""
    at = 2
    while strip[at] == 0xFF and strip[at + 1] != 0xDA:
        at += 2 + struct.unpack(">H", strip[at + 2:at + 4])[0]
    at += 2 + struct.unpack(">H", strip[at + 2:at + 4])[0]
    end = len(strip) - 2 if strip.endswith(b"\xff\xd9") else len(strip)
    return strip[at:end]


def pdf_dct_streams(path):
    out = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=none", path],
                         check=False, capture_output=True).stdout
    objects = json.loads(out)["qpdf"][1]
    streams = []
    for key in sorted((k for k in objects if k.startswith("obj:")), key=lambda k: int(k.split()[0][4:])):
        stream = objects[key].get("stream")
        if stream and stream["dict"].get("/Filter") == "/DCTDecode":
            streams.append(base64.b64decode(stream["data"]))
    return streams


def main():
    tiff, pdf = sys.argv[1], sys.argv[2]
    pages = tiff_pages(tiff)
    streams = pdf_dct_streams(pdf)
    good = 0
    for (tables, strips), stream in zip(pages, streams):
        ok = stream.startswith(b"\xff\xd8" + tables[2:-2])
        at = 0
        for strip in strips:
            found = stream.find(scan_data(strip), at)
            ok = ok and found >= 0
            at = found + 1
        good += ok
    print("%d of %d pages hold the TIFF's JPEG data unchanged (%d DCT streams)" % (good, len(pages), len(streams)))
    return 0 if good == len(pages) == len(streams) else 1


if __name__ == "__main__":
    sys.exit(main())
