#!/usr/bin/env bash
# Packs 1,000 level-like files with packbuilder (10 ranks of 100 levels, 250 levels per DAT file,
# answers piped) and zips the same files with `zip -9 -q`, both timed by hyperfine, with `cat` of the
# same files into as many files (4 of 250) beside them as the floor: reading the files and writing
# as many bytes out, with no compression at all. Then prints the ratios of the medians and
# packbuilder's peak resident memory. Given the build folder of another version as BASELINE, its
# packbuilder is timed beside the others, and the DAT files the two write are compared byte for
# byte. The runs of each command are spread over ROUNDS hyperfine runs (5 unless the environment
# says otherwise), the commands in another order in each (hyperfine_rounds.sh says why), and their
# medians are taken over all of them.
#
#   bench/pack_vs_zip.sh [BUILD_DIR] [RUNS] [BASELINE]      (defaults: build, 10, none)
#
# Needs hyperfine, zip and GNU time (/usr/bin/time): apt-get install -y hyperfine zip time
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-10}
baseline=${3:+$(realpath "$3")}
rounds=${ROUNDS:-5}
source bench/hyperfine_rounds.sh
for tool in hyperfine zip /usr/bin/time python3; do
  command -v "$tool" > /dev/null || { echo "pack_vs_zip: $tool is missing" >&2; exit 1; }
done
for program in packbuilder bench/make_levels; do
  [[ -x $build/$program ]] || { echo "pack_vs_zip: $build/$program is not built" >&2; exit 1; }
done
if [[ -n $baseline && ! -x $baseline/packbuilder ]]; then
  echo "pack_vs_zip: $baseline/packbuilder is not built" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
styles=4
"$build/bench/make_levels" 10 100 $styles
printf 'PACK\n10\n100\n250\n%s\n' $styles > answers.txt
ls -1 | grep -E '^[0-9]+\.lvl$' | grep -v '^0000\.lvl$' > levels.txt
echo "$(wc -l < levels.txt) level files of 2,048 bytes in $work"
split -l 250 levels.txt part.  # the levels of each DAT file: part.aa .. part.ad

# Each command: what prepares a run, its name, the command.
commands=('rm -f PACK*.dat' packbuilder "'$build/packbuilder' < answers.txt > /dev/null")
if [[ -n $baseline ]]; then
  commands+=('rm -f PACK*.dat' baseline "'$baseline/packbuilder' < answers.txt > /dev/null")
fi
commands+=('rm -f levels.zip' 'zip -9 -q' 'zip -9 -q levels.zip -@ < levels.txt')
commands+=('rm -f part.*.dat' cat 'for p in part.??; do cat $(cat "$p") > "$p.dat"; done')
hyperfine_rounds times.json "$runs" "$rounds" "${commands[@]}"

if [[ -n $baseline ]]; then
  mkdir ours theirs
  "$build/packbuilder" < answers.txt > ours/console.txt && mv PACK*.dat ours/
  "$baseline/packbuilder" < answers.txt > theirs/console.txt && mv PACK*.dat theirs/
  diff -r ours theirs > /dev/null || { echo "pack_vs_zip: the baseline writes other bytes" >&2; exit 1; }
  echo "DAT files and console output identical to the baseline's"
fi

/usr/bin/time -v "$build/packbuilder" < answers.txt > /dev/null 2> rss.txt
python3 - <<'PY'
import json, re
results = {r["command"]: r for r in json.load(open("times.json"))["results"]}
pack, zip9 = results["packbuilder"]["median"], results["zip -9 -q"]["median"]
rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open("rss.txt").read()).group(1))
print(f"packbuilder median {pack * 1000:.1f} ms, zip -9 median {zip9 * 1000:.1f} ms: "
      f"packbuilder is {zip9 / pack:.2f} x faster")
# On a loaded machine wall times mostly measure the wait for a processor: the processor time
# (user + system, means over the runs) is the steadier measure.
cpu = {name: r["user"] + r["system"] for name, r in results.items()}
line = (f"processor time (user + system): packbuilder {cpu['packbuilder'] * 1000:.1f} ms, "
        f"zip -9 {cpu['zip -9 -q'] * 1000:.1f} ms ({cpu['zip -9 -q'] / cpu['packbuilder']:.2f} x), "
        f"cat {cpu['cat'] * 1000:.1f} ms")
if "baseline" in cpu:
    line += f", baseline {cpu['baseline'] * 1000:.1f} ms"
print(line)
floor = results["cat"]["median"]
print(f"cat into 4 files median {floor * 1000:.1f} ms: packbuilder takes {pack / floor:.2f} x its time, "
      f"zip -9 {zip9 / floor:.2f} x")
if "baseline" in results:
    base = results["baseline"]["median"]
    print(f"baseline median {base * 1000:.1f} ms: packbuilder takes {pack / base:.2f} x its time")
print(f"packbuilder peak resident memory: {rss / 1024:.1f} MB ({rss} kB)")
PY
ls PACK*.dat > /dev/null
