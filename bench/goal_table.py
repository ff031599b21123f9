#!/usr/bin/env python3
"""Reads the JSON of a container_bench run with repetitions and prints the goal table: the medians
of the repetitions (CPU time) and the ratios measured side by side in that run."""
import json
import statistics
import sys
from collections import defaultdict

runs = json.load(open(sys.argv[1]))["benchmarks"]
times = defaultdict(list)
for b in runs:
    if b.get("run_type") == "iteration":
        times[b["run_name"]].append(b["cpu_time"])
median = {name: statistics.median(v) for name, v in times.items()}
spread = {name: (min(v), max(v)) for name, v in times.items()}


def t(bench, corpus):
    return median.get(f"{bench}/{corpus}")


def ratio(anchor, ours, corpus):
    a, o = t(anchor, corpus), t(ours, corpus)
    return a / o if a and o else float("nan")


corpora = ["levels", "text", "random", "two_symbols", "zeros", "period_300", "four_symbols"]
reps = max(len(v) for v in times.values())
print(f"Medians of {reps} repetitions (CPU time, microseconds per pass over the corpus)\n")
print("| corpus | KZD_COMPRESS | zlib -9 | plain search | decode | inflate |"
      " compress vs zlib-9 | compress vs plain | decode vs inflate |")
print("|---|---|---|---|---|---|---|---|---|")
for c in corpora:
    cells = [t(n, c) for n in ("BM_KzdCompress", "BM_Zlib9Compress", "BM_PlainCompress", "BM_KzdDecode", "BM_ZlibInflate")]
    shown = [f"{x:,.0f}" if x is not None else "—" for x in cells]
    plain = f"{ratio('BM_PlainCompress', 'BM_KzdCompress', c):.1f} ×" if cells[2] else "—"
    print(f"| {c} | " + " | ".join(shown) +
          f" | {ratio('BM_Zlib9Compress', 'BM_KzdCompress', c):.2f} × | {plain} |"
          f" {ratio('BM_ZlibInflate', 'BM_KzdDecode', c):.2f} × |")
