#!/bin/sh
# Runs the given self-test command; passes only when it exits with 0 and printed its "ok" line.
set -e
out=$("$@")
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -q '^ok Velmora Norva 3[.]14159[.]0 | '
