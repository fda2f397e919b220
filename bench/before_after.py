#!/usr/bin/env python3
"""Runs the fit (and evaluation) benchmarks of two builds side by side.

    bench/before_after.py BEFORE_BUILD AFTER_BUILD [--skip-before REGEX]

Each benchmark runs in the build BEFORE_BUILD and then in AFTER_BUILD,
one right after the other, so that both see the same load on the machine.
Prints a markdown table of the time per node (fit) or per point
(evaluation) in nanoseconds. Benchmarks matching --skip-before are run only
in AFTER_BUILD (cases the earlier code takes many minutes for).
"""
import argparse
import json
import re
import subprocess

EXECUTABLES = ["bench_planar", "bench_trivariate", "bench_mdim"]


def names(build, exe):
    out = subprocess.run([f"{build}/{exe}", "--benchmark_list_tests"], check=True,
                         capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def run(build, exe, name, repetitions):
    out = subprocess.run(
        [f"{build}/{exe}", f"--benchmark_filter=^{re.escape(name)}$",
         "--benchmark_min_time=0.2", f"--benchmark_repetitions={repetitions}",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    runs = [r for r in json.loads(out)["benchmarks"]
            if r.get("run_type") == "iteration" and "per_item" in r]
    return [r["per_item"] * 1e9 for r in runs]


def per_item_ns(build, exe, name):
    """Fastest of five runs (one for a run of more than two seconds): the
    machine is shared, and the minimum is the least disturbed."""
    times = run(build, exe, name, 1)
    if not times:
        return None
    if times[0] * 1e-9 * items(name) < 2.0:
        times += run(build, exe, name, 4)
    return min(times)


def items(name):
    return int(name.rsplit("/", 1)[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--skip-before", default="^$")
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    skip = re.compile(args.skip_before)
    only = re.compile(args.only)
    print("| benchmark | before (ns) | after (ns) | speed-up |")
    print("|---|---:|---:|---:|")
    for exe in EXECUTABLES:
        for name in names(args.after, exe):
            if not only.search(name):
                continue
            before = None if skip.search(name) else per_item_ns(args.before, exe, name)
            after = per_item_ns(args.after, exe, name)
            b = "not run" if before is None else f"{before:.0f}"
            a = "failed" if after is None else f"{after:.0f}"
            ratio = f"{before / after:.2f}x" if before and after else ""
            print(f"| {name} | {b} | {a} | {ratio} |", flush=True)


if __name__ == "__main__":
    main()
