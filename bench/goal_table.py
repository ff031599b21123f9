#!/usr/bin/env python3
"""Reads the JSON of a container_bench run with repetitions and prints the goal tables: the medians
of the repetitions (CPU time) and the ratios measured side by side in that run. Codecs the run did
not measure (zstd, lz4 when their packages were missing, the plain search when filtered out) show
as a dash.

    bench/goal_table.py RUN.json [--fastest]

With --fastest, each benchmark's fastest repetition stands in for the median. On a machine whose
speed changes in phases of seconds to minutes, which slow some codecs more than others, a median of
a few repetitions depends on how many of each benchmark's fell in the slower phase; the fastest
repetitions compare the codecs within the quicker one."""
import json
import statistics
import sys
from collections import defaultdict

fastest = "--fastest" in sys.argv[1:]
args = [a for a in sys.argv[1:] if a != "--fastest"]
if len(args) != 1:
    sys.exit("usage: goal_table.py RUN.json [--fastest]")
runs = json.load(open(args[0]))["benchmarks"]
times = defaultdict(list)
packed = {}
for b in runs:
    if b.get("run_type") == "iteration":
        times[b["run_name"]].append(b["cpu_time"])
        if "packed" in b:
            packed[b["run_name"]] = b["packed"]
pick = min if fastest else statistics.median
chosen = {name: pick(v) for name, v in times.items()}


def t(bench, corpus):
    return chosen.get(f"{bench}/{corpus}")


def ratio(anchor, ours, corpus):
    a, o = t(anchor, corpus), t(ours, corpus)
    return f"{a / o:.2f} ×" if a and o else "—"


def us(x):
    return f"{x:,.0f}" if x is not None else "—"


corpora = ["levels", "text", "random", "two_symbols", "zeros", "period_300", "four_symbols"]
reps = max(len(v) for v in times.values())
print(f"{'Fastest' if fastest else 'Medians'} of {reps} repetitions (CPU time, microseconds per pass over the corpus); "
      "a ratio is how many times faster KZD_COMPRESS or our decoder is\n")

others = [("zlib -9", "BM_Zlib9Compress"), ("zstd -1", "BM_Zstd1Compress"), ("zstd -3", "BM_Zstd3Compress"),
          ("zstd -19", "BM_Zstd19Compress"), ("lz4", "BM_Lz4Compress"), ("lz4hc -9", "BM_Lz4hcCompress"),
          ("plain search", "BM_PlainCompress")]
print("Compression: | corpus | KZD_COMPRESS | " + " | ".join(f"vs {n}" for n, _ in others) + " |")
print("|---|---|" + "---|" * len(others))
for c in corpora:
    print(f"| {c} | {us(t('BM_KzdCompress', c))} | " +
          " | ".join(ratio(b, "BM_KzdCompress", c) for _, b in others) + " |")

decoders = [("inflate", "BM_ZlibInflate"), ("zstd", "BM_ZstdDecompress"), ("lz4", "BM_Lz4Decompress")]
print("\nDecoding: | corpus | our decoder | " + " | ".join(f"vs {n}" for n, _ in decoders) + " |")
print("|---|---|" + "---|" * len(decoders))
for c in corpora:
    print(f"| {c} | {us(t('BM_KzdDecode', c))} | " +
          " | ".join(ratio(b, "BM_KzdDecode", c) for _, b in decoders) + " |")

sized = [("ours (sections)", "BM_KzdCompress")] + [(n, b) for n, b in others if f"{b}/levels" in packed]
if len(sized) > 1:
    print("\nBytes written per pass over the corpus")
    print("| corpus | " + " | ".join(n for n, _ in sized) + " |")
    print("|---|" + "---|" * len(sized))
    for c in corpora:
        print(f"| {c} | " + " | ".join(f"{packed.get(f'{b}/{c}', float('nan')):,.0f}" for _, b in sized) + " |")
