#!/usr/bin/python3
"""The text layer on real scans: what search, copy and the usual extractors get from a searchable
PDF, for quorvel-cli --ocr beside Tesseract's own PDF output and the img2pdf + ocrmypdf pipeline.

  ocr_layer.py CLI PAGES_DIR WORK_DIR [RUNS [PAGE...]]

RUNS (default 2): runs timed per page and producer, the fastest kept. PAGE: names (or name
prefixes, "03") of the pages to measure; all of them when none is given.

PAGES_DIR holds scans with MANIFEST.tsv (file, language, ..., reference text) and their
transcriptions; copies of a few are made in WORK_DIR: turned by 3 degrees, lying on their side,
at fax resolutions (204x98 and 204x196 dpi) and photographed (gray, turned, blurred, JPEG).

For every page and producer it prints:
  fused   words glued together (an extracted word that is two neighbouring words of Tesseract's
          text), in pdftotext's default mode / pdftotext -raw / mutool draw -F txt
  split   pieces of words (an extracted word that is not one of Tesseract's but part of one),
          in the same three
  recall  words of the transcription found (as a bag) in pdftotext's default text, against
          tesseract PAGE - on the same page (1.00: the same); pages without a transcription
          take tesseract's text as it
  order   longest common subsequence of pdftotext's default text and the transcription,
          over the transcription's words
  IoU     share of words whose pdftotext -bbox box meets Tesseract's box for the word with
          intersection over union >= 0.5; centre: share whose box centre lies inside it
  wall, MiB  one page's run (the fastest of RUNS), peak memory
Needs Debian's python3-pil, poppler-utils, mupdf-tools, tesseract-ocr (+ the pages' languages),
img2pdf, ocrmypdf and GNU time.
"""
import csv
import os
import re
import subprocess
import sys

from PIL import Image, ImageFilter


def normalised(text):
    words = (re.sub(r"[^\w]", "", w.lower()) for w in text.split())
    return [w for w in words if w]


def lcs(a, b):
    previous = [0] * (len(b) + 1)
    for x in a:
        current = [0]
        for j, y in enumerate(b):
            current.append(previous[j] + 1 if x == y else max(previous[j + 1], current[j]))
        previous = current
    return previous[-1]


def alignment(a, b):
    """Index pairs (i, j) of a longest common subsequence of a and b."""
    n, m = len(a), len(b)
    table = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            table[i][j] = table[i + 1][j + 1] + 1 if a[i] == b[j] else max(table[i + 1][j], table[i][j + 1])
    pairs, i, j = [], 0, 0
    while i < n and j < m:
        if a[i] == b[j]:
            pairs.append((i, j))
            i, j = i + 1, j + 1
        elif table[i + 1][j] >= table[i][j + 1]:
            i += 1
        else:
            j += 1
    return pairs


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, errors="replace", **kw)


def timed(command, runs):
    """(wall seconds, peak MiB) of the fastest of `runs` runs, or None when it fails."""
    best = None
    for _ in range(runs):
        r = run(["/usr/bin/time", "-f", "@@ %e %M"] + command)
        if r.returncode != 0:
            return None
        line = [l for l in r.stderr.splitlines() if l.startswith("@@ ")][-1].split()
        wall, mib = float(line[1]), int(line[2]) / 1024
        if best is None or wall < best[0]:
            best = (wall, mib)
    return best


def extracted(pdf):
    texts = {
        "d": run(["pdftotext", pdf, "-"]).stdout,
        "r": run(["pdftotext", "-raw", pdf, "-"]).stdout,
        "m": run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf]).stdout,
    }
    return texts


def boxes(pdf):
    html = run(["pdftotext", "-bbox", pdf, "-"]).stdout
    page = re.search(r'<page width="([0-9.]+)" height="([0-9.]+)"', html)
    words = [(normalised(t)[0] if normalised(t) else "", float(a), float(b), float(c), float(d)) for a, b, c, d, t in
             re.findall(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>', html)]
    return (float(page.group(1)), float(page.group(2))) if page else (0, 0), [w for w in words if w[0]]


def tesseract_boxes(tsv):
    words = []
    for row in csv.reader(open(tsv, errors="replace"), delimiter="\t", quoting=csv.QUOTE_NONE):
        if len(row) < 12 or row[0] != "5":
            continue
        n = normalised(row[11])
        if n:
            l, t, w, h = (float(v) for v in row[6:10])
            words.append((n[0], l, t, l + w, t + h))
    return words


def glued_and_split(tokens, reference):
    vocabulary = set(reference)
    pairs = {reference[i] + reference[i + 1] for i in range(len(reference) - 1)}
    fused = sum(1 for t in tokens if t not in vocabulary and t in pairs)
    pieces = sum(1 for t in tokens if t not in vocabulary and t not in pairs and
                 any(t in w or t in w[::-1] for w in vocabulary if len(w) > len(t)))
    return fused, pieces


def bag_recall(found, truth):
    left = {}
    for w in found:
        left[w] = left.get(w, 0) + 1
    hits = 0
    for w in truth:
        if left.get(w, 0) > 0:
            left[w] -= 1
            hits += 1
    return hits / max(len(truth), 1)


def placement(pdf, tsv, image):
    (width, height), found = boxes(pdf)
    printed = tesseract_boxes(tsv)
    if not found or not printed or width == 0:
        return None
    with Image.open(image) as im:
        sx, sy = width / im.size[0], height / im.size[1]
    good = inside = 0
    pairs = alignment([w[0] for w in printed], [w[0] for w in found])
    for i, j in pairs:
        _, l, t, r, b = printed[i]
        l, t, r, b = l * sx, t * sy, r * sx, b * sy
        _, x0, y0, x1, y1 = found[j]
        iw, ih = max(0, min(r, x1) - max(l, x0)), max(0, min(b, y1) - max(t, y0))
        union = (r - l) * (b - t) + (x1 - x0) * (y1 - y0) - iw * ih
        good += union > 0 and iw * ih / union >= 0.5
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        inside += l <= cx <= r and t <= cy <= b
    return good / max(len(pairs), 1), inside / max(len(pairs), 1)


def derived_pages(pages, work):
    """Copies of a few scans as they also come: (file, language, transcription or None)."""
    made = []

    def source(name):
        return os.path.join(pages, name)

    def save(im, name, language, truth, **kw):
        path = os.path.join(work, name)
        im.save(path, **kw)
        made.append((path, language, truth))

    with Image.open(source("01_phototest.tif")) as im:
        dpi = im.info.get("dpi", (200, 200))[0]
        g = im.convert("L")
        save(g.rotate(3, resample=Image.BICUBIC, expand=True, fillcolor=255).point(lambda v: 255 if v > 127 else 0).convert("1"),
             "13_phototest_skew3.png", "eng", source("01_phototest.txt"), dpi=(dpi, dpi))
        save(g.resize((round(g.size[0] * 204 / dpi), round(g.size[1] * 98 / dpi)), Image.LANCZOS)
             .point(lambda v: 255 if v > 127 else 0).convert("1"), "14_phototest_fax98.tif", "eng",
             source("01_phototest.txt"), dpi=(204, 98), compression="group4")
    with Image.open(source("03_unlv8071.tif")) as im:
        g = im.convert("L")
        save(g.resize((round(g.size[0] * 204 / 300), round(g.size[1] * 196 / 300)), Image.LANCZOS)
             .point(lambda v: 255 if v > 127 else 0).convert("1"), "15_unlv8071_fax196.tif", "eng",
             source("03_unlv8071.txt"), dpi=(204, 196), compression="group4")
    with Image.open(source("08_linn_2col.png")) as im:
        save(im.convert("1").rotate(90, expand=True), "16_linn_sideways.png", "eng", source("08_linn_2col.txt"),
             dpi=(300, 300))
    with Image.open(source("02_eurotext.tif")) as im:
        g = im.convert("L").point(lambda v: 40 + v * 190 // 255)
        g = g.rotate(-1.5, resample=Image.BICUBIC, expand=True, fillcolor=200).filter(ImageFilter.GaussianBlur(1.2))
        save(g, "17_eurotext_photo.jpg", "eng+deu+fra", source("02_eurotext.txt"), dpi=(300, 300), quality=85)
    return made


def main():
    cli, pages, work = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    wanted = sys.argv[5:]
    os.makedirs(work, exist_ok=True)
    listed = []
    for row in csv.DictReader(open(os.path.join(pages, "MANIFEST.tsv")), delimiter="\t"):
        truth = os.path.join(pages, os.path.splitext(row["file"])[0] + ".txt")
        listed.append((os.path.join(pages, row["file"]), row["language"], truth if os.path.exists(truth) else None))
    listed += derived_pages(pages, work)

    producers = ("quorvel", "tesseract", "pipeline")
    print("%-24s %-9s %8s %8s %6s %6s %5s %6s %6s %6s" %
          ("page", "producer", "fused", "split", "recall", "order", "IoU", "centre", "wall s", "MiB"))
    totals = {p: [0, 0] for p in producers}
    for image, language, truth_path in listed:
        name = os.path.splitext(os.path.basename(image))[0]
        if wanted and not any(name.startswith(w) for w in wanted):
            continue
        base = os.path.join(work, name)
        own = run(["tesseract", image, "-", "-l", language]).stdout
        run(["tesseract", image, base + ".tess", "-l", language, "tsv"])
        reference = normalised(own)
        truth = normalised(open(truth_path, errors="replace").read()) if truth_path else reference
        own_recall = bag_recall(reference, truth)
        pdfs = {p: base + "." + p + ".pdf" for p in producers}
        costs = {
            "quorvel": timed([cli, "-q", "-f", "--ocr", "--ocr-lang", language, "-o", pdfs["quorvel"], image], runs),
            "tesseract": timed(["env", "OMP_THREAD_LIMIT=1", "tesseract", image, base + ".tesseract", "-l", language, "pdf"], runs),
            "pipeline": timed(["sh", "-c", 'img2pdf "$1" -o "$2.img.pdf" && ocrmypdf -q -j 1 -l "$3" --output-type pdf '
                               '"$2.img.pdf" "$4"', "sh", image, base, language, pdfs["pipeline"]], runs),
        }
        for p in producers:
            if costs[p] is None or not os.path.exists(pdfs[p]):
                print("%-24s %-9s failed" % (name, p))
                continue
            texts = extracted(pdfs[p])
            counts = [glued_and_split(normalised(texts[k]), reference) for k in ("d", "r", "m")]
            default = normalised(texts["d"])
            place = placement(pdfs[p], base + ".tess.tsv", image)
            for k in range(2):
                totals[p][k] += sum(c[k] for c in counts)
            print("%-24s %-9s %8s %8s %6.2f %6.2f %5s %6s %6.2f %6.0f" % (
                name, p, "/".join(str(c[0]) for c in counts), "/".join(str(c[1]) for c in counts),
                bag_recall(default, truth) / max(own_recall, 1e-9), lcs(truth, default) / max(len(truth), 1),
                "%.2f" % place[0] if place else "-", "%.2f" % place[1] if place else "-", costs[p][0], costs[p][1]))
    print()
    for p in producers:
        print("%-9s fused words %d, pieces of words %d (all pages, all three extractors)" % (p, totals[p][0], totals[p][1]))


if __name__ == "__main__":
    main()
