#!/usr/bin/python3
"""Writes the OCR benchmark's pages: running text set by Ghostscript at 300 dpi, in three kinds
of scan, with the words of each page as printed (one per line) beside it.

  ocr_corpus.py OUT_DIR PAGES_PER_KIND

Kinds: page-NN.tif (bilevel Group 4), page-NN.png (8-bit gray), photo-NN.jpg (a quality-85 gray
JPEG of the page on a light gray sheet, turned by a degree or so: a phone's photo of paper).
Deterministic: the same arguments give the same files.
"""
import os
import random
import subprocess
import sys

WORDS = """the of and to in is was for that with as on by at from his her this which are be or had
an not it were have but their they one all been has there who more also its would new after
other two first when time into only some than over may most about these could years many
made between during under through where such them both city state world people work school
river north south east west small large early later public house court music church history
number government family found known became several while since part three often called same
area around including along each high year place national united system second life home water
power early group local play game field before against although among following however
""".split()


def page_text(rng, lines, words_per_line):
    return [[rng.choice(WORDS) for _ in range(words_per_line)] for _ in range(lines)]


def ps_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def postscript(lines, skew, sheet):
    width, height = 420, 595  # A5 in points
    out = ["%!PS", "<< /PageSize [%d %d] >> setpagedevice" % (width, height)]
    if sheet:
        out.append("0.93 setgray 0 0 %d %d rectfill 0 setgray" % (width, height))
    out.append("%d %d translate %.2f rotate %d %d translate" % (width / 2, height / 2, skew, -width / 2, -height / 2))
    out.append("/Times-Roman findfont 11 scalefont setfont")
    y = height - 48
    for words in lines:
        out.append("36 %d moveto %s show" % (y, ps_string(" ".join(words))))
        y -= 17
    out.append("showpage")
    return "\n".join(out) + "\n"


def render(ps, device, path, extra=()):
    subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=" + device, "-r300", *extra,
                    "-sOutputFile=" + path, "-"], input=ps.encode(), check=True)


def main():
    out, per_kind = sys.argv[1], int(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    rng = random.Random(2026)
    for kind, device, extension in (("page", "tiffg4", "tif"), ("scan", "pnggray", "png"), ("photo", "jpeggray", "jpg")):
        for n in range(1, per_kind + 1):
            lines = page_text(rng, 28, 7)
            skew = rng.uniform(-1.5, 1.5) if kind == "photo" else 0.0
            name = "%s-%02d" % (kind, n)
            render(postscript(lines, skew, kind == "photo"), device, os.path.join(out, name + "." + extension),
                   ["-dJPEGQ=85"] if kind == "photo" else [])
            with open(os.path.join(out, name + ".truth"), "w") as truth:
                truth.write("\n".join(w for line in lines for w in line) + "\n")


if __name__ == "__main__":
    main()
