#!/usr/bin/env bash
# Packs 1,000 level-like files with packbuilder (10 ranks of 100 levels, 250 levels per DAT file,
# answers piped) and zips the same files with `zip -9 -q`, both timed by hyperfine in one run,
# then prints the ratio of the medians and packbuilder's peak resident memory.
#
#   bench/pack_vs_zip.sh [BUILD_DIR] [RUNS]      (defaults: build, 10)
#
# Needs hyperfine, zip and GNU time (/usr/bin/time): apt-get install -y hyperfine zip time
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-10}
for tool in hyperfine zip /usr/bin/time python3; do
  command -v "$tool" > /dev/null || { echo "pack_vs_zip: $tool is missing" >&2; exit 1; }
done
for program in packbuilder bench/make_levels; do
  [[ -x $build/$program ]] || { echo "pack_vs_zip: $build/$program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
styles=4
"$build/bench/make_levels" 10 100 $styles
printf 'PACK\n10\n100\n250\n%s\n' $styles > answers.txt
ls -1 | grep -E '^[0-9]+\.lvl$' | grep -v '^0000\.lvl$' > levels.txt
echo "$(wc -l < levels.txt) level files of 2,048 bytes in $work"

hyperfine --style basic --warmup 2 --runs "$runs" --export-json times.json \
  --prepare 'rm -f PACK*.dat' --command-name packbuilder "'$build/packbuilder' < answers.txt > /dev/null" \
  --prepare 'rm -f levels.zip' --command-name 'zip -9 -q' 'zip -9 -q levels.zip -@ < levels.txt'

/usr/bin/time -v "$build/packbuilder" < answers.txt > /dev/null 2> rss.txt
python3 - <<'PY'
import json, re
results = {r["command"]: r for r in json.load(open("times.json"))["results"]}
pack, zip9 = results["packbuilder"]["median"], results["zip -9 -q"]["median"]
rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open("rss.txt").read()).group(1))
print(f"packbuilder median {pack * 1000:.1f} ms, zip -9 median {zip9 * 1000:.1f} ms: "
      f"packbuilder is {zip9 / pack:.2f} x faster")
print(f"packbuilder peak resident memory: {rss / 1024:.1f} MB ({rss} kB)")
PY
ls PACK*.dat > /dev/null
