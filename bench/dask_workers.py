#!/usr/bin/python3
"""Times examples/dask_batch.py over a folder of PDF files on a local cluster
of 1, 2 and 4 worker processes (whole runs, cluster start included, and the
part from the first task to the last result), a few
rounds each, the workers' counts taken in turn so the machine's load meets
them alike; prints the median of each.

usage: bench/dask_workers.py CORPUS-FOLDER [ROUNDS]
Needs the vellix module installed for /usr/bin/python3 (or run it with the
interpreter of a virtual environment that has it)."""

import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

RECIPE = Path(__file__).resolve().parents[1] / "examples" / "dask_batch.py"


def one_run(folder, workers):
    with tempfile.TemporaryDirectory() as out:
        start = time.monotonic()
        got = subprocess.run([sys.executable, str(RECIPE), "--scheduler", "local", "--workers",
                              str(workers), "--paper", "a4", "--outdir", out, folder],
                             capture_output=True, text=True)
        took = time.monotonic() - start
    summary = got.stdout.strip().splitlines()[-1] if got.stdout.strip() else got.stderr
    tasks = float(summary.rsplit("(", 1)[1].split()[0]) if "(" in summary else float("nan")
    return took, tasks, summary


def main():
    folder = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    times = {1: [], 2: [], 4: []}
    tasks = {1: [], 2: [], 4: []}
    summary = ""
    for _ in range(rounds):
        for workers in times:
            took, in_tasks, summary = one_run(folder, workers)
            times[workers].append(took)
            tasks[workers].append(in_tasks)
    print(summary)
    for workers, t in times.items():
        print(f"{workers} workers: whole run median {statistics.median(t):.2f} s "
              f"(min {min(t):.2f}, max {max(t):.2f}); first task to last result median "
              f"{statistics.median(tasks[workers]):.2f} s; {len(t)} runs")


if __name__ == "__main__":
    main()
