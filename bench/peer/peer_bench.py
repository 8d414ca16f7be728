#!/usr/bin/python3
"""Big-sheet operations timed in Velmora Norva and in LibreOffice on the same generated data.

Ours: each operation is one request line to `norva-requests` (a fresh document per operation,
filled by a snapshot load that is not timed), timed from writing the request to reading its whole
reply, as the page waits for it; the undo that follows is timed the same way. LibreOffice: the same
cells opened from the .xlsx file our program saves of them, then the operation's UNO calls timed
inside the running office (its start-up and the opening are not timed).

Prints one row per operation: LibreOffice seconds, ours, LibreOffice ÷ ours (above 1: we are
faster), our undo and our reply size.

  bench/peer/peer_bench.py --requests build-bench/bin/norva-requests [--scale 0.1] [--only sort] [--skip subtotal]

Run with the system's python3, which has the `uno` module (python3-uno).
"""

import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def column_letters(col):
    text = ""
    col += 1
    while col:
        col, rem = divmod(col - 1, 26)
        text = chr(65 + rem) + text
    return text


# ---------------------------------------------------------------- the data, as rows of inputs
# An input is a number, a text, or a formula text starting with "="; None leaves the cell empty.

def sort_block(rows, cols):
    """Numbers, texts, and numbers and texts mixed, scrambled so that every line moves."""
    out = []
    for row in range(rows):
        scrambled = (row * 7919) % rows
        line = []
        for col in range(cols):
            value = (scrambled + col * 31) % 1000
            if col % 3 == 0:
                line.append(value)
            elif col % 3 == 1:
                line.append(f"t{value % 97}")
            else:
                line.append(value if value % 2 else f"m{value}")
        out.append(line)
    return out


def filter_column(rows):
    return [["Name"]] + [[f"v{row % 10000}"] for row in range(1, rows + 1)]


def duplicate_rows(rows):
    half = max(rows // 2, 1)
    return [[(row % half) * 3 + col for col in range(3)] for row in range(rows)]


def subtotal_rows(rows):
    return [["Key", "Amount"]] + [[f"k{(row - 1) // 100}", row] for row in range(1, rows + 1)]


def priced_list(rows):
    """id, quantity, price, name, the line amount and a running total: two formulas a row."""
    out = []
    for row in range(rows):
        line = row + 1
        out.append([line, line % 97 + 1, float(f"{line % 500 + 1}.{line % 100:02}"), f"item {line}",
                    f"=B{line}*C{line}", "=E1" if row == 0 else f"=F{line - 1}+E{line}"])
    return out


def scaled_list(rows):
    """A number, the number times D1 and that plus D1, a row; D1 holds 2."""
    return [[row + 1, f"=A{row + 1}*$D$1", f"=B{row + 1}+$D$1", 2 if row == 0 else None]
            for row in range(rows)]


def chain(rows):
    return [[1]] + [[f"=A{row}+1"] for row in range(1, rows)]


def paste_block(rows, cols):
    return [[f"={column_letters(col - 1)}{row + 1}+1" if col % 2 else row * cols + col
             for col in range(cols)] for row in range(rows)]


def csv_text(rows):
    return "".join(",".join(str(row % 1000 * 10 + col) for col in range(10)) + "\r\n"
                   for row in range(rows))


# ---------------------------------------------------------------- ours: request lines

class Norva:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        bufsize=1 << 20)

    def answer(self, record):
        """The reply line to one request, with the seconds from writing it to reading it whole."""
        line = (record if isinstance(record, str) else json.dumps(record, separators=(",", ":")))
        start = time.perf_counter()
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline()
        seconds = time.perf_counter() - start
        if not reply.startswith(b'{"ok"'):
            raise RuntimeError(f"{line[:120]}: {reply[:300]!r}")
        return reply, seconds

    def request(self, record):
        reply, seconds = self.answer(record)
        return seconds, len(reply)

    def saved_xlsx(self):
        reply, _ = self.answer({"type": "saveXlsx"})
        return base64.b64decode(json.loads(reply)["ok"]["bytesBase64"])

    def load(self, rows):
        cells = []
        for r, line in enumerate(rows):
            for c, value in enumerate(line):
                if value is not None:
                    cells.append({"row": r, "col": c, "input": str(value)})
        snapshot = {"sheets": [{"name": "Sheet1", "cells": cells}], "styles": [{}]}
        self.request({"type": "loadSnapshotJson", "json": json.dumps(snapshot, separators=(",", ":"))})

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def apply(command):
    return {"type": "apply", "command": command}


UNDO = {"type": "undo"}


# ---------------------------------------------------------------- LibreOffice: the UNO bridge

class Office:
    def __init__(self):
        import uno  # noqa: F401  (system python3 with python3-uno)
        self.uno = uno
        self.profile = tempfile.mkdtemp(prefix="norva-peer-lo-")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        office = shutil.which("soffice") or "soffice"
        self.process = subprocess.Popen(
            [office, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             f"-env:UserInstallation=file://{self.profile}",
             f"--accept=socket,host=127.0.0.1,port={port};urp;"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 60
        while True:
            try:
                context = resolver.resolve(
                    f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
                break
            except Exception:
                if time.time() > deadline:
                    raise
                time.sleep(0.25)
        self.desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)

    def prop(self, name, value):
        from com.sun.star.beans import PropertyValue
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    def open_workbook(self, xlsx):
        """The workbook our program saved for the same data, opened in a hidden window."""
        path = os.path.join(self.profile, "data.xlsx")
        with open(path, "wb") as out:
            out.write(xlsx)
        doc = self.desktop.loadComponentFromURL(f"file://{path}", "_blank", 0, (self.prop("Hidden", True),))
        doc.calculateAll()
        return doc, doc.Sheets.getByIndex(0)

    def sort_fields(self, keys):
        from com.sun.star.table import TableSortField
        fields = []
        for col, ascending in keys:
            field = TableSortField()
            field.Field = col
            field.IsAscending = ascending
            field.IsCaseSensitive = False
            fields.append(field)
        return tuple(fields)

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


# ---------------------------------------------------------------- the operations

def operations(scale):
    n = lambda count: max(int(count * scale), 10)  # noqa: E731
    ops = []

    def op(name, rows, ours_setup, ours, lo):
        ops.append((name, rows, ours_setup, ours, lo))

    def sort_op(rows, cols):
        keys = [(0, True), (1, False), (2, True)]

        def lo(office, doc, sheet):
            target = sheet.getCellRangeByPosition(0, 0, cols - 1, rows - 1)
            descriptor = (office.prop("SortFields", office.uno.Any(
                "[]com.sun.star.table.TableSortField", office.sort_fields(keys))),
                office.prop("ContainsHeader", False))
            return timed(lambda: target.sort(descriptor))
        op(f"sort {rows:,} x {cols} by 3 keys", lambda: sort_block(rows, cols), [],
           apply({"type": "sortRange", "sheet": 0, "r0": 0, "c0": 0, "r1": rows - 1, "c1": cols - 1,
                  "keys": [{"col": c, "ascending": a} for c, a in keys], "hasHeader": False,
                  "caseSensitive": False, "columns": False}), lo)

    sort_op(n(1_000_000), 3)
    sort_op(n(100_000), 10)

    rows = n(1_000_000)
    kept = [f"v{i * 37}" for i in range(100)]

    def lo_filter(office, doc, sheet, rows=rows):
        from com.sun.star.sheet import TableFilterField3, FilterFieldValue
        from com.sun.star.sheet.FilterOperator2 import EQUAL
        target = sheet.getCellRangeByPosition(0, 0, 0, rows)
        descriptor = target.createFilterDescriptor(True)
        field = TableFilterField3()
        field.Field = 0
        field.Operator = EQUAL
        values = []
        for text in kept:
            value = FilterFieldValue()
            value.IsNumeric = False
            value.StringValue = text
            values.append(value)
        field.Values = tuple(values)
        descriptor.ContainsHeader = True
        descriptor.setFilterFields3((field,))
        return timed(lambda: target.filter(descriptor))
    op(f"filter {rows:,} rows to 100 values", lambda: filter_column(rows),
       [apply({"type": "setAutoFilter", "sheet": 0, "range": {"r0": 0, "c0": 0, "r1": rows, "c1": 0}})],
       apply({"type": "setFilterColumn", "sheet": 0, "col": 0,
              "filter": {"kind": "values", "values": kept}}), lo_filter)

    rows = n(1_000_000)

    def lo_dedupe(office, doc, sheet, rows=rows):
        # LibreOffice removes duplicates through a standard filter that skips repeated rows.
        target = sheet.getCellRangeByPosition(0, 0, 2, rows - 1)
        descriptor = target.createFilterDescriptor(True)
        descriptor.SkipDuplicates = True
        descriptor.ContainsHeader = False
        return timed(lambda: target.filter(descriptor))
    op(f"removeDuplicates {rows:,} x 3", lambda: duplicate_rows(rows), [],
       apply({"type": "removeDuplicates", "sheet": 0, "r0": 0, "c0": 0, "r1": rows - 1, "c1": 2,
              "columns": [], "hasHeader": False}), lo_dedupe)

    rows = n(100_000)
    groups = -(-rows // 100)

    def lo_subtotal(office, doc, sheet, rows=rows):
        from com.sun.star.sheet import SubTotalColumn
        from com.sun.star.sheet.GeneralFunction import SUM
        target = sheet.getCellRangeByPosition(0, 0, 1, rows)
        descriptor = target.createSubTotalDescriptor(True)
        column = SubTotalColumn()
        column.Column = 1
        column.Function = SUM
        descriptor.addNew((column,), 0)
        return timed(lambda: target.applySubTotals(descriptor, True))
    op(f"subtotal {rows:,} rows, {groups:,} groups", lambda: subtotal_rows(rows), [],
       apply({"type": "subtotal", "sheet": 0, "r0": 0, "c0": 0, "r1": rows, "c1": 1, "groupBy": 0,
              "function": "sum", "columns": [1], "replace": False, "summaryBelow": True}), lo_subtotal)

    def lo_remove_subtotals(office, doc, sheet, rows=rows):
        lo_subtotal(office, doc, sheet)
        target = sheet.getCellRangeByPosition(0, 0, 1, rows + groups + 1)
        return timed(lambda: target.removeSubTotals())
    op(f"removeSubtotals {rows:,} rows, {groups:,} groups", lambda: subtotal_rows(rows),
       [apply({"type": "subtotal", "sheet": 0, "r0": 0, "c0": 0, "r1": rows, "c1": 1, "groupBy": 0,
               "function": "sum", "columns": [1], "replace": False, "summaryBelow": True})],
       apply({"type": "removeSubtotals", "sheet": 0, "r0": 0, "c0": 0, "r1": rows + groups + 1, "c1": 1}),
       lo_remove_subtotals)

    rows = n(1_000_000)

    def lo_fill(office, doc, sheet, rows=rows):
        from com.sun.star.sheet.FillDirection import TO_BOTTOM
        target = sheet.getCellRangeByPosition(0, 0, 0, rows - 1)
        return timed(lambda: target.fillAuto(TO_BOTTOM, 2))
    op(f"fill a two-seed series down {rows:,}", lambda: [[1], [3]], [],
       apply({"type": "fillRange", "sheet": 0, "src": {"r0": 0, "c0": 0, "r1": 1, "c1": 0},
              "dst": {"r0": 2, "c0": 0, "r1": rows - 1, "c1": 0}, "mode": "auto"}), lo_fill)

    block_rows, block_cols, repeats = max(n(1000), 10), 100, 10
    block = paste_block(block_rows, block_cols)

    def lo_paste(office, doc, sheet):
        # The block sits above the target: each paste is one copy of the cell range, formulas moved.
        source = sheet.getCellRangeByPosition(0, 0, block_cols - 1, block_rows - 1).RangeAddress

        def paste():
            for repeat in range(repeats):
                sheet.copyRange(sheet.getCellByPosition(0, block_rows * (repeat + 1)).CellAddress, source)
        return timed(paste)
    cells = [{"dr": r, "dc": c, "input": str(v)} for r, line in enumerate(block) for c, v in enumerate(line)]
    op(f"paste {block_rows:,} x {block_cols} ten times", lambda: block, [],
       apply({"type": "pasteRange", "sheet": 0, "r0": block_rows, "c0": 0,
              "src": {"sheet": 0, "r0": 0, "c0": 0, "r1": block_rows - 1, "c1": block_cols - 1},
              "cells": cells, "mode": "all", "cut": False, "repeatRows": repeats, "repeatCols": 1}),
       lo_paste)

    rows = n(1_000_000)

    def lo_insert(office, doc, sheet):
        return timed(lambda: sheet.Rows.insertByIndex(0, 1))
    op(f"insert a row at the top of {rows:,} rows, {2 * rows:,} formulas", lambda: priced_list(rows), [],
       apply({"type": "insertRows", "sheet": 0, "at": 0, "count": 1}), lo_insert)

    def lo_delete_row(office, doc, sheet):
        sheet.Rows.insertByIndex(0, 1)
        return timed(lambda: sheet.Rows.removeByIndex(0, 1))
    op(f"delete the top row of {rows:,} rows, {2 * rows:,} formulas", lambda: [[None] * 6] + priced_list(rows),
       [], apply({"type": "deleteRows", "sheet": 0, "at": 0, "count": 1}), lo_delete_row)

    def lo_delete_col(office, doc, sheet):
        return timed(lambda: sheet.Columns.removeByIndex(3, 1))
    op(f"delete a column of {rows:,} rows, {2 * rows:,} formulas", lambda: priced_list(rows), [],
       apply({"type": "deleteCols", "sheet": 0, "at": 3, "count": 1}), lo_delete_col)

    def lo_recalc(office, doc, sheet):
        doc.enableAutomaticCalculation(False)
        sheet.getCellByPosition(3, 0).setValue(3)
        return timed(doc.calculate)
    # Every formula reads D1: with calculation manual, D1 changes, then all are calculated at once.
    op(f"recalculate {2 * rows:,} formulas", lambda: scaled_list(rows),
       [apply({"type": "setCalcOptions", "options": {"mode": "manual", "fullCalcOnLoad": False, "r1c1": False}}),
        apply({"type": "setInput", "sheet": 0, "row": 0, "col": 3, "input": "3"})],
       apply({"type": "calculateNow"}), lo_recalc)

    def lo_head_edit(office, doc, sheet, rows=rows):
        head, tail = sheet.getCellByPosition(0, 0), sheet.getCellByPosition(0, rows - 1)

        def edit():
            head.setValue(2)
            tail.getValue()  # the office recalculates on demand: ask for the chain's end
        return timed(edit)
    op(f"edit the head of a {rows:,}-cell chain", lambda: chain(rows), [],
       apply({"type": "setInput", "sheet": 0, "row": 0, "col": 0, "input": "2"}), lo_head_edit)

    rows = n(1_000_000)
    csv_holder = {}

    def csv():
        if "text" not in csv_holder:
            csv_holder["text"] = csv_text(rows)
        return csv_holder["text"]

    def lo_open_text(office, doc, sheet):
        path = os.path.join(office.profile, "big.csv")
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(csv())
        args = (office.prop("Hidden", True), office.prop("FilterName", "Text - txt - csv (StarCalc)"),
                office.prop("FilterOptions", "44,34,76,1"))
        opened = {}
        seconds = timed(lambda: opened.setdefault(
            "doc", office.desktop.loadComponentFromURL(f"file://{path}", "_blank", 0, args)))
        opened["doc"].close(True)
        return seconds
    op(f"openText a CSV of {rows:,} rows x 10", None, [],
       lambda: {"type": "openText", "text": csv(), "name": "big.csv",
                "options": {"split": {"kind": "delimited", "comma": True}}}, lo_open_text)
    return ops


def run(args):
    ops = [op for op in operations(args.scale)
           if (not args.only or args.only in op[0]) and not (args.skip and args.skip in op[0])]
    office = None if args.no_office else Office()
    results = []
    try:
        for name, rows_of, setup, request, lo in ops:
            began = time.perf_counter()
            rows = rows_of() if rows_of else []
            norva = Norva(args.requests)
            if rows:
                norva.load(rows)
            # The page holds the block it shows, so a big change answers with ranges, not cells.
            norva.request({"type": "snapshot", "sheet": 0, "r0": 0, "c0": 0, "r1": 63, "c1": 31})
            # The office gets the same cells as the file we save of them: writing millions of
            # cells through the bridge one array at a time takes far longer than opening a file.
            xlsx = norva.saved_xlsx() if office else None
            for step in setup:
                norva.request(step)
            ours, reply_bytes = norva.request(request() if callable(request) else request)
            # A text import opens a new document, and a recalculation is not a step of the history.
            undo = None if name.startswith(("openText", "recalculate")) else norva.request(UNDO)[0]
            norva.close()
            theirs = None
            if office:
                doc, sheet = office.open_workbook(xlsx)
                theirs = lo(office, doc, sheet)
                doc.close(True)
            results.append((name, theirs, ours, undo, reply_bytes))
            print(f"... {name}: {time.perf_counter() - began:.1f} s with its set-up", file=sys.stderr, flush=True)
    finally:
        if office:
            office.close()

    print(f"{'operation':<58} {'LibreOffice s':>13} {'ours s':>9} {'LO/ours':>8} {'undo s':>8} {'reply MB':>9}")
    for name, theirs, ours, undo, reply_bytes in results:
        ratio = f"{theirs / ours:8.2f}" if theirs is not None and ours > 0 else f"{'-':>8}"
        theirs_text = f"{theirs:13.3f}" if theirs is not None else f"{'-':>13}"
        undo_text = f"{undo:8.3f}" if undo is not None else f"{'-':>8}"
        print(f"{name:<58} {theirs_text} {ours:9.3f} {ratio} {undo_text} {reply_bytes / 1e6:9.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--requests", required=True, help="the norva-requests program")
    parser.add_argument("--scale", type=float, default=1.0, help="size factor of every operation")
    parser.add_argument("--only", help="run only the operations whose name holds this text")
    parser.add_argument("--skip", help="leave out the operations whose name holds this text")
    parser.add_argument("--no-office", action="store_true", help="time ours alone")
    run(parser.parse_args())


if __name__ == "__main__":
    main()
