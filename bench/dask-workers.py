#!/usr/bin/python3
"""Files per second of the Dask recipe (examples/python/dask_recipe.py) against the number of
workers on this machine, beside one process converting the same files (quorvel.convert_each).

    PYTHONPATH=build/python bench/dask-workers.py [--files N] [--large] [--rounds R] [--images DIR]

Without --images the inputs are N copies of a mix of the samples (a 16-bit PNG photo that is
decoded and coded anew, a colour TIFF, a three-page Group 4 scan, a JPEG that is copied: a few
milliseconds of work each), or with --large N 2000 x 1500 colour BMPs (coded as JPEG: about a
tenth of a second each), made here the same on every run. Each
worker is a process with one thread (threads_per_worker=1) and converts one file at a time
(jobs=1). The cluster is started and warmed up before the clock starts: the figures are of the
conversion and the scheduling, not of the start-up. The fastest of R rounds is shown."""
import argparse
import os
import pathlib
import shutil
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "examples" / "python"))

import quorvel  # noqa: E402
from dask.distributed import Client, LocalCluster  # noqa: E402

import dask_recipe  # noqa: E402

MIX = ["png-16bit.png", "04-colour.tif", "03-scan-3-pages.tif", "01-photo.jpg"]


def make_inputs(folder: pathlib.Path, count: int) -> None:
    samples = ROOT / "tests" / "data" / "samples"
    for i in range(count):
        name = MIX[i % len(MIX)]
        stem, suffix = os.path.splitext(name)
        shutil.copyfile(samples / name, folder / f"{i:05d}-{stem}{suffix}")


def make_large_inputs(folder: pathlib.Path, count: int) -> None:
    """2000 x 1500 24-bit BMPs of smooth colour with a little texture, different per file."""
    width, height = 2000, 1500
    row_size = width * 3
    header = (b"BM" + (54 + row_size * height).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
              + (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
              + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(4)
              + (row_size * height).to_bytes(4, "little") + (11811).to_bytes(4, "little") * 2 + bytes(8))
    base = bytes((x * 7 + (x // 13) * 5) & 0xFF for x in range(row_size + 1024))
    for i in range(count):
        rows = [base[(y * (i + 3) + (y // 7) * 11) % 1024:][:row_size] for y in range(height)]
        (folder / f"{i:05d}-large.bmp").write_bytes(header + b"".join(rows))


def best_of(rounds: int, run) -> float:
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=80)
    parser.add_argument("--large", action="store_true", help="2000 x 1500 BMPs instead of the sample mix")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--images", help="a folder of images to convert instead of the sample mix")
    parser.add_argument("--workers", default="1,2", help="worker counts to measure (default 1,2)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="quorvel-bench-") as scratch:
        scratch = pathlib.Path(scratch)
        images = pathlib.Path(args.images) if args.images else scratch / "images"
        if not args.images:
            images.mkdir()
            (make_large_inputs if args.large else make_inputs)(images, args.files)
        files = sorted(str(p) for p in images.rglob("*") if p.is_file())
        out = scratch / "out"
        rows = []

        for jobs in (1, 2):
            seconds = best_of(args.rounds, lambda: quorvel.convert_each(files, out / f"each-{jobs}", jobs=jobs,
                                                                 overwrite=True))
            rows.append((f"one process, convert_each(jobs={jobs})", seconds))

        for workers in (int(w) for w in args.workers.split(",")):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                client.run(lambda: __import__("quorvel"))  # every worker has the module loaded
                dask_recipe.convert_folder(client, images, out / "warm-up")
                rounds = iter(range(args.rounds))
                seconds = best_of(args.rounds, lambda: dask_recipe.convert_folder(
                    client, images, out / f"dask-{workers}-{next(rounds)}"))
            rows.append((f"Dask LocalCluster, {workers} worker{'s' if workers > 1 else ''}", seconds))

    print(f"{len(files)} files, {os.cpu_count()} processors, best of {args.rounds}")
    print(f"| {'run':<40} | {'seconds':>8} | {'files/s':>8} |")
    print(f"|{'-' * 42}|{'-' * 10}|{'-' * 10}|")
    for name, seconds in rows:
        print(f"| {name:<40} | {seconds:8.3f} | {len(files) / seconds:8.1f} |")


if __name__ == "__main__":
    main()
