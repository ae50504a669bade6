"""One PDF per image on a Dask cluster: python3 dask_recipe.py IMAGES OUT_DIR [SCHEDULER_ADDRESS]

Every file below IMAGES becomes a PDF below OUT_DIR in the same subfolder (so a/x.jpg and b/x.jpg
never meet). Every name is settled here, before any task runs, so that no two images share one
whichever worker converts them: a/x.jpg and a/x.png become a/x.pdf and a/x (2).pdf, as
quorvel-cli -d names them. A PDF that exists already is not replaced (that image is reported as
failed). Without a scheduler address, a LocalCluster of two worker processes on this machine does
the work; with one ("tcp://scheduler:8786"), the cluster's workers do, reading and writing
through a folder every worker sees. The manual (docs/scaling.md) shows this file as it is, and the
tests run it."""
import os
import pathlib
import sys

from dask.distributed import Client, LocalCluster

import quorvel


def pdf_names(images, files, outdir):
    """Each file's PDF: its subfolder below outdir, its name without the last extension, then
    " (2)", " (3)", ... when an earlier file of the list has that name already."""
    taken, names = set(), []
    for path in files:
        base = pathlib.Path(outdir) / path.parent.relative_to(images) / path.stem
        name, number = f"{base}.pdf", 2
        while name in taken:
            name, number = f"{base} ({number}).pdf", number + 1
        taken.add(name)
        names.append(name)
    return names


def convert_folder(client, images, outdir):
    """Returns (PDFs written, [(image, reason)] of the images that gave none)."""
    images = pathlib.Path(images)
    files = sorted(path for path in images.rglob("*") if path.is_file())

    def convert(image, pdf):
        # A failure comes back as a value: raised, it would be a worker's error, logged as such.
        try:
            os.makedirs(os.path.dirname(pdf), exist_ok=True)
            return quorvel.convert(image, output=pdf, jobs=1).outputs, None
        except (quorvel.ConversionError, OSError) as error:  # error.report.problems says why
            return (), str(error)

    # One task per image; each worker converts one file at a time (jobs=1): the cluster is the parallelism.
    futures = client.map(convert, [str(path) for path in files], pdf_names(images, files, outdir))
    written, failed = [], []
    for path, (outputs, error) in zip(files, client.gather(futures)):
        written.extend(outputs)
        if error is not None:
            failed.append((str(path), error))
    return sorted(written), sorted(failed)


def main(images, outdir, scheduler=None):
    cluster = None if scheduler else LocalCluster(n_workers=2, threads_per_worker=1)
    with Client(scheduler or cluster) as client:
        written, failed = convert_folder(client, images, outdir)
    if cluster:
        cluster.close()
    print(f"{len(written)} PDFs written, {len(failed)} images failed")
    for image, reason in failed:
        print(f"{image}: {reason}")
    return written, failed


if __name__ == "__main__":
    main(*sys.argv[1:4])
