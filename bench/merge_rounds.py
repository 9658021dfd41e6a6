#!/usr/bin/python3
"""Joins the hyperfine exports of interleaved rounds (one run of every command
per round) into one export with every run's time, so that the report reads
medians of commands that met the same moments of the machine's load.

usage: merge_rounds.py OUT.json ROUND.json...
"""
import json
import statistics
import sys


def main(out_path, paths):
    merged = {}
    order = []
    for p in paths:
        with open(p) as f:
            for r in json.load(f)["results"]:
                m = merged.get(r["command"])
                if m is None:
                    order.append(r["command"])
                    merged[r["command"]] = m = {"command": r["command"], "times": [],
                                                "exit_codes": []}
                m["times"] += r.get("times") or [r["mean"]]
                m["exit_codes"] += r.get("exit_codes") or [0]
    results = []
    for name in order:
        m = merged[name]
        t = m["times"]
        m.update(mean=statistics.mean(t), median=statistics.median(t), min=min(t), max=max(t),
                 stddev=statistics.stdev(t) if len(t) > 1 else 0.0)
        results.append(m)
    with open(out_path, "w") as f:
        json.dump({"results": results}, f)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
