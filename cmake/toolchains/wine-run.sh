#!/bin/sh
# Runs a Windows program under Wine, for ctest and for the build's test discovery:
#   wine-run.sh WINE PROGRAM.exe ARGUMENTS...
# Wine now and then fails to start a process at all: "failed to map the shared user data", exit 1
# before the program's first instruction (about one start in a thousand here, when two run at
# once). Such a start, and only such a start, is tried again, up to three times; a failure of the
# program itself is passed on as it is. Wine's other messages stay off.
wine=$1
shift
err=$(mktemp) || exit 1
trap 'rm -f "$err"' EXIT
attempt=1
while :; do
  WINEDEBUG=-all,err+virtual "$wine" "$@" 2>"$err"
  status=$?
  if [ "$status" -eq 0 ] || [ "$attempt" -eq 4 ] ||
    ! grep -q "failed to map the shared user data" "$err"; then
    cat "$err" >&2
    exit "$status"
  fi
  echo "wine-run.sh: Wine could not start $1 (attempt $attempt of 4), trying again" >&2
  attempt=$((attempt + 1))
done
