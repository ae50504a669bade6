#!/usr/bin/env python3
"""Writes a PDF of N A4 pages of running text (deterministic pseudo-words in the standard Times
and Helvetica fonts), for rendering into bilevel 300 dpi scans with pdftoppm -mono.

    jbig2_text_pages.py OUT.pdf [PAGES]
"""
import random
import sys

out_path = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 2 else 100
rng = random.Random(20240601)
syllables = ["ka", "lor", "em", "ip", "sum", "do", "lo", "rit", "ta", "men", "con", "sec", "tur",
             "adi", "pis", "cing", "el", "it", "sed", "quo", "vel", "ma", "re", "tiv", "pro", "gra"]


def word():
    w = "".join(rng.choice(syllables) for _ in range(rng.randint(1, 4)))
    return w.capitalize() if rng.random() < 0.08 else w


def line(width_chars):
    text = ""
    while len(text) < width_chars:
        text += word() + (", " if rng.random() < 0.07 else " ")
    return text[:width_chars].rstrip()


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


objects = []  # bytes of objects 1..n


def add(body):
    objects.append(body)
    return len(objects)


catalog = add(b"")  # filled in at the end
pages_node = add(b"")
times = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
helvetica = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
kids = []
for p in range(pages):
    parts = ["BT /F2 14 Tf 72 780 Td (%s) Tj ET" % escape("Chapter %d. %s" % (p + 1, line(40)))]
    parts.append("BT /F1 11 Tf 13.2 TL 72 750 Td")
    for n in range(52):
        if n % 12 == 11:
            parts.append("T*")  # paragraph gap
            continue
        parts.append("(%s) Tj T*" % escape(line(rng.randint(88, 96) if n % 12 != 10 else rng.randint(20, 70))))
    parts.append("ET")
    content = "\n".join(parts).encode("latin-1")
    stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595.2 841.92] "
                    b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> /Contents %d 0 R >>"
                    % (pages_node, times, helvetica, stream)))
objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages_node
objects[pages_node - 1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
    len(kids), b" ".join(b"%d 0 R" % k for k in kids))

data = bytearray(b"%PDF-1.4\n")
offsets = []
for i, body in enumerate(objects, start=1):
    offsets.append(len(data))
    data += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(data)
data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for off in offsets:
    data += b"%010d 00000 n \n" % off
data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
with open(out_path, "wb") as f:
    f.write(data)
