# shellcheck shell=bash
# bench/hyperfine_rounds.sh: sourced by the comparison scripts (pack_vs_zip.sh, dattool_vs_zip.sh).
#
# hyperfine times all the runs of one command before it starts the next, so when the machine's speed
# drifts (other work starting or stopping on it), a command is favoured by the minutes it happened to
# run in: the same build timed twice in one hyperfine run has come out 10 to 20 % apart. Instead,
# hyperfine_rounds makes several shorter hyperfine runs, the commands in a different order each time
# (rotated by one), and merges them into one file of hyperfine's form: per command, the median of
# the wall times of all its runs and the means of its user and system times.
#
#   hyperfine_rounds OUT.json RUNS ROUNDS PREPARE NAME COMMAND [PREPARE NAME COMMAND ...]
#
# RUNS is the number of runs of each command in all, spread over ROUNDS hyperfine runs.
hyperfine_rounds() {
  local out=$1 runs=$2 rounds=$3
  shift 3
  local -a groups=("$@")
  local count=$((${#groups[@]} / 3))
  local per_round=$(((runs + rounds - 1) / rounds))
  local r k g
  for ((r = 0; r < rounds; ++r)); do
    local -a args=()
    for ((k = 0; k < count; ++k)); do
      g=$(((k + r) % count))
      args+=(--prepare "${groups[3 * g]}" --command-name "${groups[3 * g + 1]}" "${groups[3 * g + 2]}")
    done
    echo "round $((r + 1)) of $rounds: $per_round runs of each command" >&2
    hyperfine --style basic --warmup 1 --runs "$per_round" --export-json "$out.round$r" "${args[@]}" > /dev/null
  done
  python3 - "$out" "$rounds" << 'PY'
import json, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
merged = {}
for r in range(rounds):
    for x in json.load(open(f"{out}.round{r}"))["results"]:
        m = merged.setdefault(x["command"], {"times": [], "user": [], "system": []})
        m["times"] += x["times"]
        m["user"].append(x["user"])
        m["system"].append(x["system"])
results = [{"command": name, "times": m["times"], "median": statistics.median(m["times"]),
            "mean": statistics.fmean(m["times"]), "user": statistics.fmean(m["user"]),
            "system": statistics.fmean(m["system"])} for name, m in merged.items()]
json.dump({"results": results}, open(out, "w"), indent=1)
PY
}
