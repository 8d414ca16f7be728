#!/usr/bin/python3
"""The driver's answers to a session of file opens megabytes long: given all at once, so that each
long line is followed in the driver's buffer by the requests after it, and given one at a time,
the replies are the same; the file opens with its cells, and a broken one answers its error and
leaves the document as it was.

  long_lines_test.py NORVA_REQUESTS
"""

import base64
import json
import subprocess
import sys

ROWS, COLS = 80_000, 4


def number(row, col):
    # Numbers that hardly compress, so that the file's base64 spans several huge pages.
    return str((row * 7919 + col * 104729) * 2654435761 % 1000000007)


def line(record):
    return json.dumps(record, separators=(",", ":"))


def saved_file(program):
    cells = [{"row": r, "col": c, "input": number(r, c)} for r in range(ROWS) for c in range(COLS)]
    snapshot = {"sheets": [{"name": "Sheet1", "cells": cells}], "styles": [{}]}
    requests = [line({"type": "loadSnapshotJson", "json": line(snapshot)}), line({"type": "saveXlsx"})]
    replies = run_at_once(program, requests)
    return json.loads(replies[1])["ok"]["bytesBase64"]


def run_at_once(program, requests):
    out = subprocess.run([program], input="".join(r + "\n" for r in requests).encode(),
                         capture_output=True, check=True).stdout
    return out.decode().splitlines()


def run_one_by_one(program, requests):
    process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    replies = []
    for request in requests:
        process.stdin.write(request.encode() + b"\n")
        process.stdin.flush()
        replies.append(process.stdout.readline().decode().rstrip("\n"))
    process.stdin.close()
    process.wait()
    return replies


def main():
    program = sys.argv[1]
    file = saved_file(program)
    assert len(file) > 3 << 20, len(file)
    broken_at = len(file) // 2
    broken = file[:broken_at] + "!" + file[broken_at + 1:]
    block = line({"type": "snapshot", "sheet": 0, "r0": ROWS - 10, "c0": 0, "r1": ROWS - 1, "c1": COLS - 1})
    state = line({"type": "documentState"})
    session = [line({"type": "openXlsx", "name": "long.xlsx", "bytesBase64": file}), state, block,
               line({"type": "openXlsx", "name": "broken.xlsx", "bytesBase64": broken}), state, block,
               line({"type": "openXlsx", "name": "again.xlsx", "bytesBase64": file}), block,
               line({"type": "usedRange", "sheet": 0})]
    at_once = run_at_once(program, session)
    one_by_one = run_one_by_one(program, session)
    failures = []
    if at_once != one_by_one:
        failures.append("the replies differ between a session given at once and one request at a time")
    opened, state_before, cells, refused, state_after, cells_after, again, cells_again, used = at_once
    if not opened.startswith('{"ok":{"type":"opened"') or not again.startswith('{"ok":{"type":"opened"'):
        failures.append(f"the file did not open: {opened[:200]} / {again[:200]}")
    last = f'"row":{ROWS - 1},"col":{COLS - 1},"input":"{number(ROWS - 1, COLS - 1)}"'
    if last not in cells or cells_again != cells:
        failures.append(f"the opened cells are not the saved ones: {cells[-300:]}")
    expected = ('{"err":{"code":"bad_request","message":"invalid base64: invalid base64 character '
                f'at offset {broken_at}"}}}}')
    if refused != expected:
        failures.append(f"the broken file answered {refused[:300]}, not {expected}")
    if state_after != state_before or cells_after != cells:
        failures.append("the broken file changed the document")
    if f'"last":[{ROWS - 1},{COLS - 1}]' not in used:
        failures.append(f"the used range is {used}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
