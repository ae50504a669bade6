#!/usr/bin/python3
"""Word recall of OCR output against the printed words, in order.

  ocr_recall.py CORPUS_DIR PDF            pages of the PDF, in the corpus's file order
  ocr_recall.py CORPUS_DIR --text DIR     DIR/NAME.txt for each page NAME (tesseract's output)

Prints the percentage of printed words found in order (longest common subsequence of the
lower-cased letters and digits of each word, page by page).
"""
import glob
import os
import re
import subprocess
import sys


def normalised(text):
    words = (re.sub(r"[^0-9a-z]", "", w.lower()) for w in text.split())
    return [w for w in words if w]


def lcs(a, b):
    previous = [0] * (len(b) + 1)
    for x in a:
        current = [0]
        for j, y in enumerate(b):
            current.append(previous[j] + 1 if x == y else max(previous[j + 1], current[j]))
        previous = current
    return previous[-1]


def main():
    corpus = sys.argv[1]
    truths = sorted(glob.glob(os.path.join(corpus, "*.truth")))
    found = printed = 0
    for page, truth_path in enumerate(truths, 1):
        truth = normalised(open(truth_path).read())
        name = os.path.splitext(os.path.basename(truth_path))[0]
        if sys.argv[2] == "--text":
            path = os.path.join(sys.argv[3], name + ".txt")
            text = open(path, errors="replace").read() if os.path.exists(path) else ""
        else:
            text = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), sys.argv[2], "-"],
                                  capture_output=True, text=True, errors="replace").stdout
        found += lcs(truth, normalised(text))
        printed += len(truth)
    print("%.2f" % (100.0 * found / max(printed, 1)))


if __name__ == "__main__":
    main()
