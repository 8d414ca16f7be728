#!/usr/bin/env bash
# The build's job count follows the smaller of cores and available memory (3.5 GB a job).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# cores, MemAvailable in kB (empty: no such line), expected jobs
while read -r cores available expected; do
  if [[ $available == - ]]; then
    printf 'MemTotal: 16000000 kB\n' >"$work/meminfo"
  else
    printf 'MemTotal: 99999999 kB\nMemAvailable: %s kB\n' "$available" >"$work/meminfo"
  fi
  got=$(bash "$here/build-jobs" "$work/meminfo" "$cores")
  if [[ $got != "$expected" ]]; then
    echo "cores $cores, MemAvailable $available kB: $got jobs, expected $expected"
    failed=1
  fi
done <<'CASES'
16 4194304 1
16 8388608 2
16 25165824 6
4 25165824 4
16 1048576 1
16 0 1
8 - 8
1 - 1
CASES
exit "$failed"
