"""One PDF per image on a Dask cluster: python3 dask_recipe.py IMAGES OUT_DIR [SCHEDULER_ADDRESS]

Every file below IMAGES becomes a PDF below OUT_DIR in the same subfolder (so a/x.jpg and b/x.jpg
never meet). Without a scheduler address, a LocalCluster of two worker processes on this machine
does the work; with one ("tcp://scheduler:8786"), the cluster's workers do, reading and writing
through a folder every worker sees. The manual (docs/scaling.md) shows this file as it is, and the tests run it."""
import pathlib
import sys

from dask.distributed import Client, LocalCluster, as_completed

import quorvel


def convert_folder(client, images, outdir):
    """Returns (PDFs written, [(image, reason)] of the images that gave none)."""
    images = pathlib.Path(images)
    files = sorted(path for path in images.rglob("*") if path.is_file())
    folders = [str(pathlib.Path(outdir) / path.parent.relative_to(images)) for path in files]
    # One task per image; each worker converts one file at a time (jobs=1): the cluster is the parallelism.
    futures = client.map(quorvel.convert_file, [str(path) for path in files], folders, jobs=1)
    image_of = {future.key: str(path) for future, path in zip(futures, files)}
    written, failed = [], []
    for future in as_completed(futures):
        try:
            written.extend(future.result().outputs)
        except quorvel.ConversionError as error:  # no page: error.report.problems says why
            failed.append((image_of[future.key], str(error)))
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
