#!/usr/bin/python3
"""Turns the measurements of bench/run into RESULTS.md.

usage: report.py RESULTS_DIR OUT.md
"""
import datetime
import json
import os
import platform
import subprocess
import sys

MIB = 1024 * 1024


def load(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


FAILED = set()  # (file of the export, command) whose runs did not all exit 0


def medians(path):
    """name -> median seconds, from a hyperfine export; failed commands left out."""
    data = load(path)
    if not data:
        return {}
    out = {}
    for r in data["results"]:
        if any(c != 0 for c in r.get("exit_codes") or [0]):
            FAILED.add((path, r["command"]))
            continue
        out[r["command"]] = r["median"]
    return out


def ms(s):
    return "—" if s is None else ("%.1f" % (s * 1000) if s < 10 else "%.0f" % (s * 1000))


def ratio(a, b):
    return "—" if a is None or b is None or b == 0 else "%.2f" % (a / b)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def tool_version(cmd):
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=20)
        return (out.stdout or out.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.TimeoutExpired):
        return "absent"


def read_tsv(path):
    rows = []
    try:
        with open(path) as f:
            for line in f:
                rows.append(line.rstrip("\n").split("\t"))
    except OSError:
        pass
    return rows


def main():
    res, dst = sys.argv[1], sys.argv[2]
    js = os.path.join(res, "json")
    inputs = [(r[0], r[1], int(r[2])) for r in read_tsv(os.path.join(res, "inputs.tsv"))]
    memory = {(r[0], r[1]): r[2] for r in read_tsv(os.path.join(res, "memory.tsv")) if len(r) == 3}
    out_sizes = {r[0]: int(r[2]) for r in read_tsv(os.path.join(res, "sizes.tsv"))}
    times = {}
    for label, _, _ in inputs:
        t = medians(os.path.join(js, label + ".fast.json"))
        t.update(medians(os.path.join(js, label + ".peers.json")))
        times[label] = t

    L = []
    L.append("# Benchmark results")
    L.append("")
    L.append("Written by `bench/run` on %s. Medians of whole processes (hyperfine, `-N`); "
             "ratios are taken within one run, since the machine is shared and noisy." %
             datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"))
    L.append("")
    L.append("- Machine: %d processors (`nproc`), %s, Linux %s" %
             (os.cpu_count() or 0, cpu_model(), platform.release()))
    load_avg = os.getloadavg()
    L.append("- Load average when the report was written: %.1f %.1f %.1f" % load_avg)
    L.append("- Tools: %s; %s; %s; pikepdf %s" % (
        tool_version(["hyperfine", "--version"]), tool_version(["mutool", "-v"]),
        tool_version(["qpdf", "--version"]),
        tool_version(["/usr/bin/python3", "-c", "import pikepdf; print(pikepdf.__version__)"])))
    L.append("")
    L.append("Commands timed for each input (FILE):")
    L.append("")
    L.append("| name | command |")
    L.append("| --- | --- |")
    for name, cmd in [
        ("vellix fit a4", "vellix fit --paper a4 -q -o OUT FILE"),
        ("vellix scale 50", "vellix scale --percent 50 -q -o OUT FILE"),
        ("vellix size page 1", "vellix size --page 1 FILE"),
        ("cat", "cat FILE (through a pipe)"),
        ("vellix_to_size", "call_fit FILE OUT: the library call vellix_to_size (A4) in a process "
                           "of its own (bench/call_fit.c)"),
        ("cp", "cp FILE OUT"),
        ("cp+fsync", "copy_fsync FILE OUT: copy_file_range as cp does, then fsync "
                     "(bench/copy_fsync.c)"),
        ("zlib floor", "zlib_floor FILE OUT: read, inflate every content and object stream "
                       "with zlib, write the file with them decoded (bench/zlib_floor.c)"),
        ("zlib floor+fsync", "zlib_floor --fsync FILE OUT: the same, and the output flushed to "
                             "the disk, as vellix's atomic replacement does"),
        ("pikepdf fit a4", "/usr/bin/python3 bench/peers/pikepdf_fit.py FILE OUT"),
        ("vellix fit a4 (paired)", "vellix fit as above, in the same rounds as the peers"),
        ("mutool fit a4", "mutool run bench/peers/mutool_fit.js FILE OUT"),
        ("mutool info page 1", "mutool info FILE 1"),
        ("mutool pages page 1", "mutool pages FILE 1"),
    ]:
        L.append("| %s | `%s` |" % (name, cmd))
    L.append("")

    # Targets.
    L.append("## Targets")
    L.append("")
    L.append("| target | measured | verdict |")
    L.append("| --- | --- | --- |")

    def t(label, name):
        return times.get(label, {}).get(name)

    def verdict(ok):
        return "—" if ok is None else ("met" if ok else "**not met**")

    def paired(label, name):
        """vellix's time from the peers' rounds when there is one."""
        return t(label, name + " (paired)") or t(label, name)

    def goal(text, a, b, bound, fmt="%s ms vs %s ms: %sx"):
        if a is None or b is None:
            return
        L.append("| %s | %s | %s |" % (text, fmt % (ms(a), ms(b), ratio(a, b)),
                                      verdict(a / b <= bound)))

    # Shared content, image-heavy files, tiny pages.
    for label in ("freeculture-x9-3168-pages",):
        for name in ("vellix_to_size", "vellix fit a4"):
            goal("%s %s: ≤ 1.3x the zlib floor with fsync" % (label, name), t(label, name),
                 t(label, "zlib floor+fsync"), 1.3)
    for label in ("images-50",):
        for name in ("vellix_to_size", "vellix fit a4"):
            goal("%s %s: at or below mutool" % (label, name), paired(label, name),
                 t(label, "mutool fit a4"), 1.0)
            goal("%s %s: ≤ 1.1x cp with fsync" % (label, name), t(label, name),
                 t(label, "cp+fsync"), 1.1)
        size = dict((l, z) for l, _, z in inputs).get(label)
        for name in ("vellix_to_size", "vellix fit a4"):
            m = memory.get((label, name))
            if size and m and m != "failed":
                peak = int(m.split()[0]) * 1024
                L.append("| %s %s peak memory ≤ input + 64 MiB | %.1f MiB vs %.1f MiB | %s |" % (
                    label, name, peak / MIB, (size + 64 * MIB) / MIB,
                    verdict(peak <= size + 64 * MIB)))
    for label in ("tiny-20000-objstm", "tiny-20000-plain"):
        for name in ("vellix_to_size", "vellix fit a4"):
            goal("%s %s: ≤ 1.4x the zlib floor" % (label, name), t(label, name),
                 t(label, "zlib floor"), 1.4)
            v, pk = paired(label, name), t(label, "pikepdf fit a4")
            if v and pk:
                L.append("| %s %s: ≥ 100x faster than pikepdf | %s ms vs %s ms: %sx | %s |" % (
                    label, name, ms(v), ms(pk), ratio(pk, v), verdict(pk / v >= 100)))
    share = medians(os.path.join(js, "sharing.json"))
    for shape in ("ap-states", "ap-shared", "annots-shared", "kids-repeat"):
        for suffix, who in (("", "vellix fit"), (" call", "vellix_to_size")):
            one, four = share.get(shape + " 1x" + suffix), share.get(shape + " 4x" + suffix)
            if one is None or four is None:
                continue
            L.append("| sharing %s, %s: 4x the size ≤ 5x the time, and under 2 s | %s ms to %s "
                     "ms: %sx | %s |" % (shape, who, ms(one), ms(four), ratio(four, one),
                                        verdict(four / one <= 5 and four < 2)))

    for label in ("text-2000", "text-2000-plain", "text-2000-objstm"):
        v, pk, fl = t(label, "vellix fit a4"), t(label, "pikepdf fit a4"), t(label, "zlib floor")
        if v is None:
            continue
        vp = paired(label, "vellix fit a4")
        L.append("| %s fit A4: ≥ 10x faster than pikepdf | %s ms vs %s ms: %sx | %s |" % (
            label, ms(vp), ms(pk), ratio(pk, vp), verdict(pk / vp >= 10 if pk else None)))
        L.append("| %s fit A4: ≤ 1.5x the zlib floor | %s ms vs %s ms: %sx | %s |" % (
            label, ms(v), ms(fl), ratio(v, fl), verdict(v / fl <= 1.5 if fl else None)))
        fs = t(label, "zlib floor+fsync")
        L.append("| %s fit A4: ≤ 1.5x the zlib floor with fsync | %s ms vs %s ms: %sx | %s |" % (
            label, ms(v), ms(fs), ratio(v, fs), verdict(v / fs <= 1.5 if fs else None)))
    for label in ("tiny-20000-objstm", "tiny-20000-plain"):
        v, pk = paired(label, "vellix fit a4"), t(label, "pikepdf fit a4")
        if v is None:
            continue
        L.append("| %s fit A4: ≥ 50x faster than pikepdf | %s ms vs %s ms: %sx | %s |" % (
            label, ms(v), ms(pk), ratio(pk, v), verdict(pk / v >= 50 if pk else None)))
        s, mi = t(label, "vellix size page 1"), t(label, "mutool info page 1")
        L.append("| %s size --page 1: no slower than `mutool info` | %s ms vs %s ms: %sx | %s |" % (
            label, ms(s), ms(mi), ratio(s, mi), verdict(s <= mi if mi else None)))
    size_of = {label: size for label, _, size in inputs}
    for label in ("text-2000", "text-2000-plain"):
        m = memory.get((label, "vellix fit a4"))
        if not m or m == "failed" or label not in out_sizes:
            continue
        peak = int(m.split()[0]) * 1024
        bound = size_of[label] + out_sizes[label] + 32 * MIB
        L.append("| %s peak memory ≤ input + output + 32 MiB | %.1f MiB vs %.1f MiB | %s |" % (
            label, peak / MIB, bound / MIB, verdict(peak <= bound)))
    for name, text, other, bound in (
            ("images-aes256", "images-50 with AES-256, fit A4: ≤ 1.0x qpdf rewriting it",
             "qpdf rewrite", 1.0),
            ("text-aes256", "text-2000 with AES-256, fit A4: ≤ 1.3x the same fit of the plain file",
             "vellix fit a4, plain input", 1.3),
            ("text-copy", "text-2000 fit A4 (compact): ≤ 2.5x reading and writing its bytes with "
             "fsync", "read+write+fsync", 2.5),
            ("tiny", "tiny-20000-objstm fit A4 (compact): ≤ 0.5x mutool clean", "mutool clean",
             0.5)):
        g = medians(os.path.join(js, "goal.%s.json" % name))
        goal(text, g.get("vellix fit a4"), g.get(other), bound)
    m = memory.get(("images-50-aes256", "vellix fit a4"))
    size = dict((r[0], int(r[1])) for r in read_tsv(os.path.join(res, "goal_sizes.tsv"))
                if len(r) == 2).get("images-50-aes256")
    if m and m != "failed" and size:
        peak = int(m.split()[0]) * 1024
        L.append("| images-50 with AES-256, fit A4: peak memory ≤ input + 64 MiB | %.1f MiB vs "
                 "%.1f MiB | %s |" % (peak / MIB, (size + 64 * MIB) / MIB,
                                      verdict(peak <= size + 64 * MIB)))
    lin = medians(os.path.join(js, "linearity.json"))
    if all(k in lin for k in ("1x", "2x", "4x", "8x")):
        # The cost of the added pages: the process's fixed cost drops out.
        # The last doubling against the average over all added pages: the
        # first small step alone is too noisy on a shared machine.
        mean = (lin["8x"] - lin["1x"]) / 1750
        last = (lin["8x"] - lin["4x"]) / 1000
        L.append("| time linear in pages (1x to 8x) | cost per added page from 4x to 8x against "
                 "the mean from 1x to 8x: %.2f | %s |" % (last / mean, verdict(last / mean <= 1.25)))
    inf = load(os.path.join(js, "inflate_bench.json"))
    if inf:
        runs = [b for b in inf.get("benchmarks", [])
                if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred")]
        for b in inf.get("benchmarks", []):
            if b.get("error_occurred") and b["name"].startswith("vellix/"):
                L.append("| inflate %s: at least as fast as zlib | error: %s | **not met** |" % (
                    b["name"].split("/", 1)[1], b.get("error_message", "")))
        by = {b["name"]: b["real_time"] for b in runs}
        units = {b["name"]: b.get("time_unit", "ns") for b in runs}
        for name, v in sorted(by.items()):
            if not name.startswith("vellix/"):
                continue
            tag = name.split("/", 1)[1]
            z = by.get("zlib_uncompress/" + tag)
            if z:
                L.append("| inflate %s: at least as fast as zlib | %.2f vs %.2f %s: %sx "
                         "zlib's time | %s |" % (tag, v, z, units.get(name, ""), ratio(v, z),
                                                 verdict(v <= z)))
    L.append("")

    # Whole-process tables.
    L.append("## Whole processes")
    L.append("")
    L.append("Median milliseconds; in brackets the ratio to vellix's time for the same job "
             "(fit for the floors and fit peers, size for the size reports). The peers are "
             "compared with the vellix runs of their own rounds.")
    L.append("")
    L.append("| input | bytes | vellix fit | vellix_to_size | scale | cat | cp+fsync | zlib floor | "
             "floor+fsync | pikepdf fit | mutool fit | vellix size | mutool info | mutool pages |")
    L.append("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: "
             "| ---: | ---: |")
    for label, _, size in inputs:
        tt = times[label]
        v = tt.get("vellix fit a4")
        s = tt.get("vellix size page 1")

        def rel(name, base):
            x = tt.get(name)
            return "%s (%s)" % (ms(x), ratio(x, base)) if x is not None else failed(name)

        def failed(name):
            for kind in (".fast.json", ".peers.json"):
                if (os.path.join(js, label + kind), name) in FAILED:
                    return "failed"
            return "—"

        vp = tt.get("vellix fit a4 (paired)") or v
        L.append("| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            label, size, ms(v), ms(tt.get("vellix_to_size")), ms(tt.get("vellix scale 50")),
            rel("cat", v), rel("cp+fsync", v), rel("zlib floor", v), rel("zlib floor+fsync", v),
            rel("pikepdf fit a4", vp), rel("mutool fit a4", vp), ms(s),
            rel("mutool info page 1", s), rel("mutool pages page 1", s)))
    L.append("")

    pages = {r[0]: int(r[1]) for r in read_tsv(os.path.join(res, "pages.tsv"))} \
        if os.path.exists(os.path.join(res, "pages.tsv")) else {}
    if pages:
        L.append("## Every page's size")
        L.append("")
        L.append("`vellix size --all -q FILE` (one load per file) beside `pdfinfo -f 1 -l N FILE`, "
                 "which also reports every page's size. Median milliseconds; peak MiB.")
        L.append("")
        L.append("| input | pages | vellix size --all | pdfinfo -f 1 -l N | ratio | vellix MiB | "
                 "pdfinfo MiB |")
        L.append("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
        for label, _, _ in inputs:
            if label not in pages:
                continue
            t = medians(os.path.join(js, label + ".sizeall.json"))
            v, p = t.get("vellix size --all"), t.get("pdfinfo -f 1 -l N")

            def peak_mib(name):
                m = memory.get((label, name))
                return "%.1f" % (int(m.split()[0]) / 1024) if m and m != "failed" else "—"
            L.append("| %s | %d | %s | %s | %s | %s | %s |" % (
                label, pages[label], ms(v), ms(p), ratio(v, p), peak_mib("vellix size --all"),
                peak_mib("pdfinfo -f 1 -l N")))
        L.append("")

    L.append("## Peak memory")
    L.append("")
    L.append("Maximum resident set size of one run (`/usr/bin/time`), MiB.")
    L.append("")
    L.append("| input | input MiB | fit output MiB | vellix fit | vellix_to_size | vellix size | "
             "zlib floor | pikepdf fit | mutool fit |")
    L.append("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for label, _, size in inputs:
        def mem(name):
            m = memory.get((label, name))
            if not m:
                return "—"
            if m == "failed":
                return "failed"
            return "%.1f" % (int(m.split()[0]) / 1024)
        L.append("| %s | %.1f | %.1f | %s | %s | %s | %s | %s | %s |" % (
            label, size / MIB, out_sizes.get(label, 0) / MIB, mem("vellix fit a4"),
            mem("vellix_to_size"), mem("vellix size page 1"), mem("zlib floor"), mem("pikepdf fit a4"),
            mem("mutool fit a4")))
    L.append("")

    if lin:
        L.append("## Linearity")
        L.append("")
        L.append("`vellix fit --paper a4` on the first 250 pages of the text document joined "
                 "with itself 1, 2, 4 and 8 times (every copy its own objects).")
        L.append("")
        L.append("| copies | pages | median ms | ms per 1,000 pages | ms per 1,000 added pages |")
        L.append("| --- | ---: | ---: | ---: | ---: |")
        prev = None
        for k in ("1x", "2x", "4x", "8x"):
            if k in lin:
                n = int(k[:-1])
                added = "—" if prev is None else "%.1f" % (
                    (lin[k] - lin[prev]) * 1000 / (0.25 * (n - int(prev[:-1]))))
                L.append("| %s | %d | %s | %.1f | %s |" % (
                    k, 250 * n, ms(lin[k]), lin[k] * 1000 / (0.25 * n), added))
                prev = k
        L.append("")

    for title, name in (("Loader and assembly micro-benchmarks", "load_bench.json"),
                        ("Inflate micro-benchmarks", "inflate_bench.json")):
        data = load(os.path.join(js, name))
        if not data:
            continue
        L.append("## " + title)
        L.append("")
        L.append("Google Benchmark, in one process (`build/bench-release/bench/`).")
        L.append("")
        L.append("| benchmark | time | throughput | counters |")
        L.append("| --- | ---: | ---: | --- |")
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration":
                continue
            extra = ", ".join("%s=%s" % (k, ("%.4g" % v) if isinstance(v, float) else v)
                              for k, v in b.items()
                              if k not in ("name", "run_name", "run_type", "repetitions",
                                           "repetition_index", "threads", "iterations",
                                           "real_time", "cpu_time", "time_unit",
                                           "bytes_per_second", "family_index",
                                           "per_family_instance_index", "aggregate_name",
                                           "error_occurred", "error_message"))
            if b.get("error_occurred"):
                L.append("| %s | error: %s | — | — |" % (b["name"], b.get("error_message", "")))
                continue
            bps = b.get("bytes_per_second")
            L.append("| %s | %.3f %s | %s | %s |" % (
                b["name"], b["real_time"], b.get("time_unit", "ns"),
                "%.0f MB/s" % (bps / 1e6) if bps else "—", extra))
        L.append("")

    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NOTES.md")
    if os.path.exists(notes):
        with open(notes) as f:
            L.append(f.read().rstrip())
            L.append("")
    with open(dst, "w") as f:
        f.write("\n".join(L))


if __name__ == "__main__":
    main()
