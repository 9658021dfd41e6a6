#!/usr/bin/python3
"""Fits or scales many PDF files on a Dask cluster: one task per file, each a
vellix job run by the module on a worker.

    python3 examples/dask_batch.py --scheduler ADDRESS|local [--workers N]
        (--paper NAME | --size WxH | --percent P) --outdir DIR FILE-OR-FOLDER...

--scheduler local starts a cluster of N worker processes on this machine;
an address (tcp://host:8786) connects to a running one, whose workers must
have the vellix module installed and see the input and output paths (a
shared file system). Folders are walked for PDF files and their tree is
mirrored under DIR, as `vellix fit --outdir DIR` does. A summary follows the
progress bar; a file that fails never stops the others, and the exit status
is 1 when any failed.
"""

import argparse
import os
import sys
import time


def fit_file(src, dst, job):
    """One task, on a worker: the job for one file, its report or its
    failure as a plain dict (a failure is a result, not an exception, so one
    file never stops the others)."""
    import vellix

    size_in = 0
    try:
        size_in = os.path.getsize(src)
        os.makedirs(os.path.dirname(dst) or ".", exist_ok=True)
        if "percent" in job:
            report = vellix.scale(src, dst, job["percent"])
        else:
            report = vellix.fit(src, dst, **job)
        return {"src": src, "ok": True, "pages": report.pages,
                "bytes_in": report.input_bytes, "bytes_out": report.output_bytes}
    except vellix.Error as e:
        return {"src": src, "ok": False, "kind": e.kind, "error": str(e), "bytes_in": size_in}
    except OSError as e:
        return {"src": src, "ok": False, "kind": type(e).__name__,
                "error": e.strerror or str(e), "bytes_in": size_in}


def pdfs_below(folder):
    """The PDF files in folder's tree (any case of .pdf), sorted."""
    found = []
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        found += [os.path.join(top, f) for f in files if f.lower().endswith(".pdf")
                  and os.path.isfile(os.path.join(top, f))]
    return sorted(found)


def plan(inputs, outdir):
    """(input, output) pairs: a file named itself goes to DIR/its name, a file
    found in a folder keeps its place below that folder."""
    pairs = []
    for given in inputs:
        if os.path.isdir(given):
            folder = given.rstrip("/") or "/"
            pairs += [(f, os.path.join(outdir, os.path.relpath(f, folder)))
                      for f in pdfs_below(folder)]
        else:
            pairs.append((given, os.path.join(outdir, os.path.basename(given))))
    seen = {}
    inputs_at = {os.path.realpath(src): src for src, _ in pairs}
    for src, dst in pairs:
        key = os.path.realpath(dst)
        if key in inputs_at:
            sys.exit(f"dask_batch.py: {dst} would replace the input {inputs_at[key]}")
        if key in seen:
            sys.exit(f"dask_batch.py: {seen[key]} and {src} would both be written to {dst}")
        seen[key] = src
    return pairs


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="dask_batch.py", description="Fit or scale PDF files on a Dask cluster.")
    p.add_argument("--scheduler", required=True,
                   help="the scheduler's address (tcp://host:8786), or local for a cluster "
                        "of --workers processes on this machine")
    p.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                   help="worker processes of a local cluster (default: one per processor)")
    target = p.add_mutually_exclusive_group(required=True)
    target.add_argument("--paper", help="a paper by name: a4, A4L, us-letter, ...")
    target.add_argument("--size", help="a page size with units: 210x297mm, 8.5x11in, ...")
    target.add_argument("--percent", type=float, help="scale every page by P percent")
    p.add_argument("--outdir", required=True, help="the folder the results are written to")
    p.add_argument("inputs", nargs="+", metavar="FILE-OR-FOLDER")
    args = p.parse_args(argv)
    if args.workers < 1:
        p.error("--workers needs a number from 1")
    return args


def main(argv=None):
    args = parse_args(argv)
    from dask.distributed import Client, LocalCluster, progress

    job = ({"percent": args.percent} if args.percent is not None
           else {"paper": args.paper} if args.paper else {"size": args.size})
    # The options are checked here, before any task: a wrong paper name is
    # one message, not one failure per file.
    import vellix
    try:
        if "percent" in job:
            vellix._vellix.check("scale", job)
        else:
            vellix._vellix.check("fit", job)
    except (ValueError, TypeError) as e:
        sys.exit(f"dask_batch.py: {e}")
    pairs = plan(args.inputs, args.outdir)
    if not pairs:
        sys.exit("dask_batch.py: no input files")

    started = time.monotonic()
    cluster = None
    if args.scheduler == "local":
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    else:
        client = Client(args.scheduler)
    try:
        submitted = time.monotonic()
        futures = [client.submit(fit_file, src, dst, job, pure=False) for src, dst in pairs]
        progress(futures)
        print()  # after the progress bar's line
        results = []
        for (src, _), future in zip(pairs, futures):
            try:
                results.append(future.result())
            except Exception as e:  # the worker itself failed (killed, out of memory)
                results.append({"src": src, "ok": False, "kind": "worker",
                                "error": f"{type(e).__name__}: {e}", "bytes_in": 0})
        tasks_took = time.monotonic() - submitted
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    took = time.monotonic() - started

    done = [r for r in results if r["ok"]]
    failed = [r for r in results if not r["ok"]]
    for r in failed:
        print(f"dask_batch.py: {r['src']}: {r['kind']}: {r['error']}", file=sys.stderr)
    print(f"{len(results)} files: {len(done)} done, {len(failed)} failed; "
          f"{sum(r['pages'] for r in done)} pages; "
          f"{sum(r['bytes_in'] for r in results)} bytes in, "
          f"{sum(r['bytes_out'] for r in done)} bytes out; {took:.2f} s "
          f"({tasks_took:.2f} s from the first task to the last result)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
