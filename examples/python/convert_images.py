"""Using Quorvel from Python: python3 convert_images.py OUT_DIR IMAGE...

The manual (docs/python.md) shows this file as it is, and the tests run it."""
import sys

import quorvel


def main(outdir, images):
    # One PDF in memory (bytes), with document information and A4 pages.
    pdf = quorvel.convert(images, title="Scans", page_size="A4", margin="10mm")
    print(f"{len(pdf)} bytes, {pdf.report.pages} pages")
    for problem in pdf.report.problems:
        print(problem)  # "broken.jpg: no page: not a JPEG file"

    # An image held in memory (a file object or bytes), into a file. An existing file is replaced
    # only with overwrite=True (else OutputExistsError, a FileExistsError), and only once the new
    # PDF is complete.
    with open(images[0], "rb") as image:
        quorvel.convert([image], output=f"{outdir}/from-bytes.pdf", bookmarks="page")

    # One PDF per image, named as quorvel-cli -d names them, with progress.
    report = quorvel.convert_each(images, outdir, progress=lambda done, total, name: print(f"{done}/{total} {name}"))
    print("wrote", *report.outputs)

    # Nothing to write: ConversionError, with the report and the reason.
    try:
        quorvel.convert([b"not an image"])
    except quorvel.ConversionError as error:
        print("no PDF:", error)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
