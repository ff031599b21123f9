#!/usr/bin/env bash
# dattool against zip and unzip on the same files: 1,000 level-like files of 2,048 bytes in 4 groups
# of 250. `dattool pack` makes a DAT file of each group, timed beside `zip -0 -q` storing each group
# in a ZIP file; `dattool extract` writes the sections of the 4 DAT files out again, timed beside
# `unzip -q` of the 4 ZIP files (stored, so neither side decompresses much: what is measured is the
# files written and their system calls). All four commands are timed together, their runs spread
# over ROUNDS hyperfine runs (5 unless the environment says otherwise) with the commands in another
# order in each (hyperfine_rounds.sh says why). Given the build folder of another version as
# BASELINE, its dattool's DAT files and extracted files are compared with ours byte for byte, and its
# pack and extract are timed beside ours.
#
#   bench/dattool_vs_zip.sh [BUILD_DIR] [RUNS] [BASELINE]      (defaults: build, 10, none)
#
# Needs hyperfine, zip and unzip: apt-get install -y hyperfine zip unzip
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-10}
baseline=${3:+$(realpath "$3")}
rounds=${ROUNDS:-5}
source bench/hyperfine_rounds.sh
for tool in hyperfine zip unzip python3; do
  command -v "$tool" > /dev/null || { echo "dattool_vs_zip: $tool is missing" >&2; exit 1; }
done
for program in dattool bench/make_levels; do
  [[ -x $build/$program ]] || { echo "dattool_vs_zip: $build/$program is not built" >&2; exit 1; }
done
if [[ -n $baseline && ! -x $baseline/dattool ]]; then
  echo "dattool_vs_zip: $baseline/dattool is not built" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_levels" 10 100 4
ls -1 | grep -E '^[0-9]+\.lvl$' | grep -v '^0000\.lvl$' > levels.txt
split -l 250 levels.txt part.  # part.aa .. part.ad
echo "$(wc -l < levels.txt) level files of 2,048 bytes in 4 groups in $work"
# What extract and unzip read: the DAT files and the stored ZIP files of the groups.
for p in part.??; do
  "$build/dattool" pack "$p.dat" $(cat "$p") > /dev/null
  zip -0 -q "$p.zip" $(cat "$p")
done

pack='for p in part.??; do "'$build'/dattool" pack "out.$p.dat" $(cat "$p") > /dev/null; done'
store='for p in part.??; do zip -0 -q "out.$p.zip" $(cat "$p"); done'
extract='for p in part.??; do "'$build'/dattool" extract "$p.dat" "x.$p" > /dev/null; done'
unzip_all='for p in part.??; do unzip -q "$p.zip" -d "u.$p"; done'
# Each command: what prepares a run, its name, the command.
commands=('rm -f out.*' 'dattool pack' "$pack"
  'rm -f out.*' 'zip -0 -q' "$store"
  'rm -rf x.*' 'dattool extract' "$extract"
  'rm -rf u.*' 'unzip -q' "$unzip_all")
if [[ -n $baseline ]]; then
  commands+=('rm -f out.*' 'baseline pack' "${pack//$build/$baseline}"
    'rm -rf x.*' 'baseline extract' "${extract//$build/$baseline}")
fi
hyperfine_rounds times.json "$runs" "$rounds" "${commands[@]}"

if [[ -n $baseline ]]; then
  mkdir ours theirs
  for p in part.??; do
    "$build/dattool" pack "ours/$p.dat" $(cat "$p") > /dev/null
    "$baseline/dattool" pack "theirs/$p.dat" $(cat "$p") > /dev/null
    "$build/dattool" extract "$p.dat" "ours/x.$p" > /dev/null
    "$baseline/dattool" extract "$p.dat" "theirs/x.$p" > /dev/null
  done
  diff -r ours theirs > /dev/null || { echo "dattool_vs_zip: the baseline writes other bytes" >&2; exit 1; }
  echo "DAT files and extracted files identical to the baseline's"
fi

python3 - <<'PY'
import json
results = json.load(open("times.json"))["results"]
r = {x["command"]: x["median"] for x in results}
# On a loaded machine wall times mostly measure the wait for a processor: the processor time
# (user + system, means over the runs) is the steadier measure.
cpu = {x["command"]: x["user"] + x["system"] for x in results}
pairs = [("dattool pack", "zip -0 -q"), ("dattool extract", "unzip -q")]
if "baseline pack" in r:
    pairs += [("dattool pack", "baseline pack"), ("dattool extract", "baseline extract")]
for ours, theirs in pairs:
    for what, t in (("median", r), ("processor time", cpu)):
        a, b = t[ours], t[theirs]
        word = "faster" if a < b else "slower"
        print(f"{ours} {what} {a * 1000:.1f} ms, {theirs} {what} {b * 1000:.1f} ms: "
              f"{ours} is {max(a, b) / min(a, b):.2f} x {word}")
PY
