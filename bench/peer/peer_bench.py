#!/usr/bin/python3
"""Big-sheet operations timed in Velmora Norva and in LibreOffice on the same generated data.

Ours: each operation is one request line to `norva-requests` (a fresh document per run,
filled by a snapshot load that is not timed), timed from writing the request to reading its whole
reply, as the page waits for it; the undo that follows is timed the same way. LibreOffice: the same
cells opened from the .xlsx file our program saves of them, then the operation's UNO calls timed
inside the running office (its start-up and the opening are not timed). Each operation runs
several times on both sides; after every run the same cells, row counts and visible rows are read
from both and must agree, or the run is reported and the program exits with status 1. The big
sheets hold what real ones hold: beside numbers, texts and formulas, dates, dollar amounts and
percentages, each such cell with its own number format; those are compared as the numbers they
hold, not as their texts.

Prints one row per operation: LibreOffice's median seconds, ours, the median of LibreOffice ÷ ours
over the runs (above 1: we are faster) with its lowest and highest, our undo and our reply size.
Then the opening and saving of .xlsx files, with how far each side's resident memory grew at its
peak and how much it still held afterwards, each side in a fresh process (ours) or office
(LibreOffice). Each file is opened twice over: as LibreOffice wrote it (the office opens the file
our program saved and stores it with its own .xlsx filter, not timed), then as our program saved
it; both sides open the same bytes. A fresh process pays for the first use of its opening code (the
code pages it touches, a few MiB on either side, once a process): the held growth is also printed
"warm", for the same open in a process that had opened and closed a small .xlsx written by the same
program just before, so that what is left is what the workbook itself costs. --keep DIR leaves each
opened file in DIR beside the request lines that open it, for `norva-requests < file` under a
profiler.

  bench/peer/peer_bench.py --requests build-bench/bin/norva-requests [--scale 0.1] [--runs 3] [--only sort] [--skip subtotal]
      [--keep DIR]

Run with the system's python3, which has the `uno` module (python3-uno).
"""

import argparse
import base64
import datetime
import decimal
import json
import os
import re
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
# An input is a number, a text, a formula text starting with "=", or a Formatted number; None
# leaves the cell empty.

class Formatted:
    """A number shown in a format, as real sheets hold dates, currency amounts and percentages: in
    a CSV file it is the text that the import types, in a snapshot the number under the style that
    import gives it, each cell with its own style."""

    def __init__(self, value, text, style):
        self.value, self.text, self.style = value, text, style

    def __str__(self):
        return self.text


# The snapshot's styles: the default, then the formats our text import gives ISO dates, dollar
# amounts and percentages.
STYLES = [{}, {"numberFormat": "m/d/yyyy"}, {"numberFormat": '"$"#,##0.00_);\\("$"#,##0.00\\)'},
          {"numberFormat": "0%"}]
DAY_ZERO = datetime.date(1899, 12, 30)  # serial day 0


def iso_date(serial):
    return Formatted(serial, (DAY_ZERO + datetime.timedelta(days=serial)).isoformat(), 1)


def dollars(cents):
    return Formatted(cents / 100, f"${cents // 100}.{cents % 100:02}", 2)


def percent(points):
    return Formatted(points / 100, f"{points}%", 3)


def sort_block(rows, cols):
    """Numbers, dates, dollar amounts, percentages, texts, and numbers and texts mixed, column by
    column in that order, scrambled so that every line moves; rows that are equal in one column
    are equal in all."""
    out = []
    for row in range(rows):
        scrambled = (row * 7919) % rows
        line = []
        for col in range(cols):
            value = (scrambled + col * 31) % 1000
            kind = col % 6
            if kind == 0:
                line.append(value)
            elif kind == 1:
                line.append(iso_date(36220 + value * 7))
            elif kind == 2:
                line.append(dollars(value * 137))
            elif kind == 3:
                line.append(percent(value % 100))
            elif kind == 4:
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


def priced_list(rows, heading=False):
    """id, quantity, a dollar price, name, the line amount, a running total, the day shipped and a
    discount: two formulas a row, each reading its own row; below a heading row when `heading`."""
    out = [["id", "quantity", "price", "name", "amount", "total", "shipped", "discount"]] if heading else []
    first = len(out) + 1
    for row in range(rows):
        line = row + 1
        sheet_row = first + row
        out.append([line, line % 97 + 1, dollars((line % 500 + 1) * 100 + line % 100), f"item {line}",
                    f"=B{sheet_row}*C{sheet_row}",
                    f"=E{sheet_row}" if row == 0 else f"=F{sheet_row - 1}+E{sheet_row}",
                    iso_date(36220 + line * 7919 % 10220), percent(line % 30)])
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


def full_row():
    """One row of numbers across every column, and below it their sum."""
    return [[(col * 7919) % 1000 for col in range(16384)], ["=SUM(1:1)"]]


def numbers_csv(rows):
    return "".join(",".join(str(row % 1000 * 10 + col) for col in range(10)) + "\r\n"
                   for row in range(rows))


REGIONS = ("North", "South", "East", "West", "Central")


def window_sheet_csv(rows):
    """The sheet of the core benches and the window benchmark, as the same CSV text: ids, names,
    regions, quantities, dollar prices, ISO dates, percentages, codes, logicals and notes under a
    header row."""
    def line(i):
        return [i, f"Name{i * 7919 % 1000003}", REGIONS[i % 5], i * 37 % 1000, dollars(i * 13 % 10000),
                iso_date(36220 + i * 7919 % 10220), percent(i * 101 % 100), f"C{i * 31 % 100000}",
                "TRUE" if i % 2 == 0 else "FALSE", f"note {i % 997}"]
    return "ID,Name,Region,Qty,Price,Shipped,Score,Code,Flag,Note\n" + "".join(
        ",".join(map(str, line(i))) + "\n" for i in range(1, rows + 1))


# ---------------------------------------------------------------- ours: request lines

def snapshot_request(rows):
    cells = []
    for r, line in enumerate(rows):
        for c, value in enumerate(line):
            if isinstance(value, Formatted):
                cells.append({"row": r, "col": c, "input": repr(value.value), "style": value.style})
            elif value is not None:
                cells.append({"row": r, "col": c, "input": str(value)})
    snapshot = {"sheets": [{"name": "Sheet1", "cells": cells}], "styles": STYLES}
    return json.dumps({"type": "loadSnapshotJson", "json": json.dumps(snapshot, separators=(",", ":"))},
                      separators=(",", ":"))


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
        self.request(snapshot_request(rows))

    def reply_of(self, record):
        return json.loads(self.answer(record)[0])["ok"]

    def snapshot(self, r0, c0, r1, c1):
        return self.reply_of({"type": "snapshot", "sheet": 0, "r0": r0, "c0": c0, "r1": r1, "c1": c1})["snapshot"]

    def last_row(self):
        last = self.reply_of({"type": "usedRange", "sheet": 0})["last"]
        return last[0] if last else -1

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

    def open_workbook(self, xlsx, name="data.xlsx"):
        """The workbook our program saved for the same data, opened in a hidden window."""
        path = os.path.join(self.profile, name)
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

    def pid(self):
        """The office's own process (the launcher may stand between)."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    words = cmdline.read().split(b"\0")
            except OSError:
                continue
            if words and words[0].endswith(b"soffice.bin") and any(self.profile.encode() in w for w in words):
                return int(entry)
        raise RuntimeError("the office's process is not found")

    def last_row_of(self, sheet, col):
        """The last row holding content in one column, -1 when it holds none."""
        from com.sun.star.sheet.CellFlags import VALUE, STRING, FORMULA
        found = sheet.getCellRangeByPosition(col, 0, col, 1048575).queryContentCells(VALUE | STRING | FORMULA)
        return max((a.EndRow for a in found.getRangeAddresses()), default=-1)

    def last_row(self, sheet):
        from com.sun.star.sheet.CellFlags import VALUE, STRING, FORMULA
        found = sheet.getCellRangeByPosition(0, 0, 1023, 1048575).queryContentCells(VALUE | STRING | FORMULA)
        return max((a.EndRow for a in found.getRangeAddresses()), default=-1)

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


# ---------------------------------------------------------------- checking that both did the same

def number_or_text(value):
    if isinstance(value, float) and value == int(value) and abs(value) < 1e15:
        return int(value)
    return value


class Shown:
    """A number as our grid shows it: as many digits as its column has room for, plain or in one
    of the data's formats (a date, a dollar amount, a percentage), read back as its value."""

    def __init__(self, text):
        self.text = text
        shown = text.strip()
        date = re.fullmatch(r"(\d{1,2})/(\d{1,2})/(\d{4})", shown)
        if date:
            month, day, year = map(int, date.groups())
            self.value, self.within = (datetime.date(year, month, day) - DAY_ZERO).days, 0.0
            return
        digits, scale = (shown[:-1], 0.01) if shown.endswith("%") else (shown.replace("$", "").replace(",", ""), 1)
        self.value = float(digits) * scale
        # Half a unit of the last digit shown.
        self.within = 0.5 * 10.0 ** decimal.Decimal(digits).as_tuple().exponent * scale

    def __repr__(self):
        return self.text


def same_value(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, Shown) and isinstance(b, (int, float)):
        return abs(a.value - b) <= a.within + 1e-9 * max(1.0, abs(b))
    return a == b


class Cells:
    """The values of a block of cells; a negative row counts from the last used row."""

    def __init__(self, r0, c0, r1, c1):
        self.r0, self.c0, self.r1, self.c1 = r0, c0, r1, c1

    def label(self):
        return f"cells {self.r0},{self.c0}:{self.r1},{self.c1}"

    def rows_for(self, last_row):
        at = lambda r: last_row + 1 + r if r < 0 else r  # noqa: E731
        return at(self.r0), at(self.r1)

    def ours(self, norva):
        r0, r1 = self.rows_for(norva.last_row())
        block = norva.snapshot(r0, self.c0, r1, self.c1)
        grid = [[None] * (self.c1 - self.c0 + 1) for _ in range(r1 - r0 + 1)]
        for cell in block["cells"]:
            kind, display = cell["kind"], cell["display"]
            value = None
            if kind == "number":
                value = Shown(display)
            elif kind == "bool":
                value = display == "TRUE"
            elif kind == "error":
                value = "#error"
            elif kind != "empty":
                value = display
            grid[cell["row"] - r0][cell["col"] - self.c0] = value
        return grid

    def theirs(self, office, doc, sheet):
        from com.sun.star.table.CellContentType import EMPTY, VALUE, TEXT
        from com.sun.star.sheet.FormulaResult import VALUE as NUMBER_RESULT
        from com.sun.star.util.NumberFormat import LOGICAL

        def number(cell):
            # The office keeps a logical as the number 1 or 0 under a logical format.
            if doc.NumberFormats.getByKey(cell.NumberFormat).Type & LOGICAL:
                return cell.getValue() != 0
            return number_or_text(cell.getValue())
        r0, r1 = self.rows_for(office.last_row(sheet))
        grid = []
        for row in range(r0, r1 + 1):
            line = []
            for col in range(self.c0, self.c1 + 1):
                cell = sheet.getCellByPosition(col, row)
                kind = cell.Type
                if kind == EMPTY:
                    line.append(None)
                elif kind == VALUE:
                    line.append(number(cell))
                elif kind == TEXT:
                    line.append(cell.getString())
                elif cell.getError() != 0:
                    line.append("#error")
                elif cell.FormulaResultType2 == NUMBER_RESULT:
                    line.append(number(cell))
                else:
                    line.append(cell.getString())
            grid.append(line)
        return grid

    def agree(self, a, b):
        return len(a) == len(b) and all(
            len(x) == len(y) and all(same_value(p, q) for p, q in zip(x, y)) for x, y in zip(a, b))


class UsedRows:
    """How many rows the sheet uses."""

    def label(self):
        return "rows used"

    def ours(self, norva):
        return norva.last_row() + 1

    def theirs(self, office, doc, sheet):
        return office.last_row(sheet) + 1

    def agree(self, a, b):
        return a == b


class VisibleRows:
    """How many of rows r0..r1 a filter leaves visible."""

    def __init__(self, r0, r1):
        self.r0, self.r1 = r0, r1

    def label(self):
        return f"visible rows {self.r0}..{self.r1}"

    def ours(self, norva):
        # A column the data does not reach: the block brings the rows' records without cells.
        block = norva.snapshot(self.r0, 200, self.r1, 200)
        hidden = 0
        for entry in block["rows"]:
            if entry.get("hidden") or entry.get("filtered"):
                first = entry.get("first", entry.get("row"))
                last = entry.get("last", first)
                hidden += last - first + 1
        return self.r1 - self.r0 + 1 - hidden

    def theirs(self, office, doc, sheet):
        visible = sheet.getCellRangeByPosition(0, self.r0, 0, self.r1).queryVisibleCells()
        return sum(a.EndRow - a.StartRow + 1 for a in visible.getRangeAddresses())

    def agree(self, a, b):
        return a == b


# ---------------------------------------------------------------- the operations
# Each operation is built by its own function, so that its data, its request and the office's
# calls all read the sizes it was given.

class Op:
    def __init__(self, name, data, request, lo, probes, setup=(), undo=True):
        self.name, self.data, self.request, self.lo = name, data, request, lo
        self.probes, self.setup, self.undo = probes, list(setup), undo


def sort_op(rows, cols):
    keys = [(0, True), (1, False), (2, True)]

    def lo(office, doc, sheet):
        target = sheet.getCellRangeByPosition(0, 0, cols - 1, rows - 1)
        descriptor = (office.prop("SortFields", office.uno.Any(
            "[]com.sun.star.table.TableSortField", office.sort_fields(keys))),
            office.prop("ContainsHeader", False))
        return timed(lambda: target.sort(descriptor))
    return Op(f"sort {rows:,} x {cols} by 3 keys", lambda: sort_block(rows, cols),
              apply({"type": "sortRange", "sheet": 0, "r0": 0, "c0": 0, "r1": rows - 1, "c1": cols - 1,
                     "keys": [{"col": c, "ascending": a} for c, a in keys], "hasHeader": False,
                     "caseSensitive": False, "columns": False}), lo,
              [Cells(0, 0, 1, cols - 1), Cells(rows - 2, 0, rows - 1, cols - 1)])


def filter_op(rows):
    kept = [f"v{i * 37}" for i in range(100)]

    def lo(office, doc, sheet):
        # An auto filter on the same column, then that column filtered to the listed values.
        from com.sun.star.sheet import TableFilterField3, FilterFieldValue
        from com.sun.star.sheet.FilterOperator2 import EQUAL
        from com.sun.star.sheet.FilterFieldType import STRING
        target = sheet.getCellRangeByPosition(0, 0, 0, rows)
        doc.DatabaseRanges.addNewByName("bench", target.RangeAddress)
        database = doc.DatabaseRanges.getByName("bench")
        database.AutoFilter = True
        field = TableFilterField3()
        field.Field = 0
        field.Operator = EQUAL
        values = []
        for text in kept:
            value = FilterFieldValue()
            value.FilterType = STRING
            value.StringValue = text
            values.append(value)
        field.Values = tuple(values)

        def run():
            descriptor = database.getFilterDescriptor()
            descriptor.ContainsHeader = True
            descriptor.setFilterFields3((field,))
            database.refresh()
        return timed(run)
    return Op(f"filter {rows:,} rows to 100 values", lambda: filter_column(rows),
              apply({"type": "setFilterColumn", "sheet": 0, "col": 0,
                     "filter": {"kind": "values", "values": kept}}), lo,
              [VisibleRows(0, rows)],
              setup=[apply({"type": "setAutoFilter", "sheet": 0,
                            "range": {"r0": 0, "c0": 0, "r1": rows, "c1": 0}})])


def dedupe_op(rows):
    def lo(office, doc, sheet):
        # The office has no call that removes repeated rows: its filter copies the first of each
        # to a free place, which then goes back over the range, the rest of the range cleared.
        from com.sun.star.sheet.CellFlags import VALUE, STRING, FORMULA
        source = sheet.getCellRangeByPosition(0, 0, 2, rows - 1)
        spare = sheet.getCellByPosition(4, 0).CellAddress

        def run():
            descriptor = source.createFilterDescriptor(True)
            descriptor.SkipDuplicates = True
            descriptor.ContainsHeader = False
            descriptor.CopyOutputData = True
            descriptor.OutputPosition = spare
            source.filter(descriptor)
            kept = office.last_row_of(sheet, 4) + 1
            source.clearContents(VALUE | STRING | FORMULA)
            sheet.moveRange(sheet.getCellByPosition(0, 0).CellAddress,
                            sheet.getCellRangeByPosition(4, 0, 6, kept - 1).RangeAddress)
        return timed(run)
    half = max(rows // 2, 1)
    return Op(f"removeDuplicates {rows:,} x 3", lambda: duplicate_rows(rows),
              apply({"type": "removeDuplicates", "sheet": 0, "r0": 0, "c0": 0, "r1": rows - 1, "c1": 2,
                     "columns": [], "hasHeader": False}), lo,
              [UsedRows(), Cells(0, 0, 1, 2), Cells(half - 1, 0, half - 1, 2)])


def subtotal_request(rows):
    return apply({"type": "subtotal", "sheet": 0, "r0": 0, "c0": 0, "r1": rows, "c1": 1, "groupBy": 0,
                  "function": "sum", "columns": [1], "replace": False, "summaryBelow": True})


def lo_subtotal(sheet, rows):
    from com.sun.star.sheet import SubTotalColumn
    from com.sun.star.sheet.GeneralFunction import SUM
    target = sheet.getCellRangeByPosition(0, 0, 1, rows)
    descriptor = target.createSubTotalDescriptor(True)
    column = SubTotalColumn()
    column.Column = 1
    column.Function = SUM
    descriptor.addNew((column,), 0)
    return lambda: target.applySubTotals(descriptor, True)


def subtotal_op(rows):
    groups = -(-rows // 100)
    # The labels of the summary rows are each program's own words: the amounts are compared.
    return Op(f"subtotal {rows:,} rows, {groups:,} groups", lambda: subtotal_rows(rows),
              subtotal_request(rows), lambda office, doc, sheet: timed(lo_subtotal(sheet, rows)),
              [UsedRows(), Cells(-1, 1, -1, 1), Cells(101, 1, 102, 1)])


def remove_subtotals_op(rows):
    groups = -(-rows // 100)

    def lo(office, doc, sheet):
        lo_subtotal(sheet, rows)()
        target = sheet.getCellRangeByPosition(0, 0, 1, rows + groups + 1)
        return timed(lambda: target.removeSubTotals())
    return Op(f"removeSubtotals {rows:,} rows, {groups:,} groups", lambda: subtotal_rows(rows),
              apply({"type": "removeSubtotals", "sheet": 0, "r0": 0, "c0": 0, "r1": rows + groups + 1,
                     "c1": 1}), lo,
              [UsedRows(), Cells(-2, 0, -1, 1)], setup=[subtotal_request(rows)])


def fill_op(rows):
    def lo(office, doc, sheet):
        from com.sun.star.sheet.FillDirection import TO_BOTTOM
        target = sheet.getCellRangeByPosition(0, 0, 0, rows - 1)
        return timed(lambda: target.fillAuto(TO_BOTTOM, 2))
    return Op(f"fill a two-seed series down {rows:,}", lambda: [[1], [3]],
              apply({"type": "fillRange", "sheet": 0, "src": {"r0": 0, "c0": 0, "r1": 1, "c1": 0},
                     "dst": {"r0": 2, "c0": 0, "r1": rows - 1, "c1": 0}, "mode": "auto"}), lo,
              [UsedRows(), Cells(-1, 0, -1, 0)])


def paste_op(block_rows, block_cols, repeats):
    block = paste_block(block_rows, block_cols)

    def lo(office, doc, sheet):
        # The block sits above the target: each paste is one copy of the cell range, formulas moved.
        source = sheet.getCellRangeByPosition(0, 0, block_cols - 1, block_rows - 1).RangeAddress

        def paste():
            for repeat in range(repeats):
                sheet.copyRange(sheet.getCellByPosition(0, block_rows * (repeat + 1)).CellAddress, source)
        return timed(paste)
    cells = [{"dr": r, "dc": c, "input": str(v)} for r, line in enumerate(block) for c, v in enumerate(line)]
    return Op(f"paste {block_rows:,} x {block_cols} ten times", lambda: block,
              apply({"type": "pasteRange", "sheet": 0, "r0": block_rows, "c0": 0,
                     "src": {"sheet": 0, "r0": 0, "c0": 0, "r1": block_rows - 1, "c1": block_cols - 1},
                     "cells": cells, "mode": "all", "cut": False, "repeatRows": repeats, "repeatCols": 1}),
              lo, [UsedRows(), Cells(-1, 0, -1, 9)])


def insert_row_op(rows):
    return Op(f"insert a row at the top of {rows:,} rows, {2 * rows:,} formulas", lambda: priced_list(rows),
              apply({"type": "insertRows", "sheet": 0, "at": 0, "count": 1}),
              lambda office, doc, sheet: timed(lambda: sheet.Rows.insertByIndex(0, 1)),
              [UsedRows(), Cells(0, 0, 1, 7), Cells(-1, 0, -1, 7)])


def delete_row_op(rows):
    # A heading row above the list, whose formulas read their own rows: deleting the heading moves
    # every formula up a row and breaks none.
    return Op(f"delete the top row of {rows:,} rows, {2 * rows:,} formulas",
              lambda: priced_list(rows, heading=True),
              apply({"type": "deleteRows", "sheet": 0, "at": 0, "count": 1}),
              lambda office, doc, sheet: timed(lambda: sheet.Rows.removeByIndex(0, 1)),
              [UsedRows(), Cells(0, 0, 0, 7), Cells(-1, 0, -1, 7)])


def delete_col_op(rows):
    return Op(f"delete a column of {rows:,} rows, {2 * rows:,} formulas", lambda: priced_list(rows),
              apply({"type": "deleteCols", "sheet": 0, "at": 3, "count": 1}),
              lambda office, doc, sheet: timed(lambda: sheet.Columns.removeByIndex(3, 1)),
              [Cells(-1, 0, -1, 6)])


def recalc_op(rows):
    def lo(office, doc, sheet):
        doc.enableAutomaticCalculation(False)
        sheet.getCellByPosition(3, 0).setValue(3)
        return timed(doc.calculate)
    # Every formula reads D1: with calculation manual, D1 changes, then all are calculated at once.
    return Op(f"recalculate {2 * rows:,} formulas", lambda: scaled_list(rows),
              apply({"type": "calculateNow"}), lo, [Cells(-1, 0, -1, 2)],
              setup=[apply({"type": "setCalcOptions",
                            "options": {"mode": "manual", "fullCalcOnLoad": False, "r1c1": False}}),
                     apply({"type": "setInput", "sheet": 0, "row": 0, "col": 3, "input": "3"})],
              undo=False)


def head_edit_op(rows):
    def lo(office, doc, sheet):
        head, tail = sheet.getCellByPosition(0, 0), sheet.getCellByPosition(0, rows - 1)

        def edit():
            head.setValue(2)
            tail.getValue()  # the office recalculates on demand: ask for the chain's end
        return timed(edit)
    return Op(f"edit the head of a {rows:,}-cell chain", lambda: chain(rows),
              apply({"type": "setInput", "sheet": 0, "row": 0, "col": 0, "input": "2"}), lo,
              [Cells(-1, 0, -1, 0)])


def open_text_request(text):
    return {"type": "openText", "text": text, "name": "big.csv",
            "options": {"split": {"kind": "delimited", "comma": True}}}


def open_text_op(rows):
    held = {}

    def text():
        if "text" not in held:
            held["text"] = window_sheet_csv(rows)
        return held["text"]

    def lo(office, doc, sheet):
        path = os.path.join(office.profile, "big.csv")
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(text())
        # Comma-separated UTF-8 from the first line, in US English, dates, dollar amounts and
        # percentages recognised as numbers, as our import types them.
        args = (office.prop("Hidden", True), office.prop("FilterName", "Text - txt - csv (StarCalc)"),
                office.prop("FilterOptions", "44,34,76,1,,1033,false,true"))
        opened = {}
        seconds = timed(lambda: opened.setdefault(
            "doc", office.desktop.loadComponentFromURL(f"file://{path}", "_blank", 0, args)))
        return seconds, opened["doc"]
    return Op(f"openText a CSV of {rows:,} rows x 10, dates, dollars, %", None,
              lambda: open_text_request(text()), lo,
              [UsedRows(), Cells(0, 0, 2, 9), Cells(-1, 0, -1, 9)], undo=False)


def operations(scale):
    n = lambda count: max(int(count * scale), 10)  # noqa: E731
    big, small = n(1_000_000), n(100_000)
    return [sort_op(big, 4), sort_op(small, 10), filter_op(big), dedupe_op(big), subtotal_op(small),
            remove_subtotals_op(small), fill_op(big), paste_op(max(n(1000), 10), 100, 10),
            insert_row_op(big), delete_row_op(big), delete_col_op(big), recalc_op(big),
            head_edit_op(big), open_text_op(big)]


# ---------------------------------------------------------------- opening and saving, with memory

def memory_mib(pid):
    """The resident set, its high-water mark and its anonymous part of a process, in MiB. The
    anonymous part leaves out the pages of the program's and its libraries' files: what the
    first use of some code maps in is shared and the same for any workbook, not what one costs."""
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM", "RssAnon"):
                figures[key] = int(value.split()[0]) / 1024
    return figures["VmRSS"], figures["VmHWM"], figures["RssAnon"]


def growth(before, after):
    """Peak, held and held anonymous growth from one reading to the next."""
    return after[1] - before[0], after[0] - before[0], after[2] - before[2]


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as clear:
        clear.write("5")


def libreoffice_wrote(xlsx):
    """The same workbook as LibreOffice writes it: opened in an office of its own (not timed) and
    stored with its own .xlsx filter, so that the files both sides open are another program's."""
    office = Office()
    try:
        doc, _ = office.open_workbook(xlsx, "ours.xlsx")
        target = os.path.join(office.profile, "written.xlsx")
        doc.storeToURL(f"file://{target}", (office.prop("FilterName", "Calc Office Open XML"),))
        doc.close(True)
        with open(target, "rb") as written:
            return written.read()
    finally:
        office.close()


class Workbook:
    """The cells of one opened file, and the .xlsx files of them that either program writes: our
    program saves them after `data` has filled a fresh document, LibreOffice stores what it opened
    of that file. Each is made once, when first asked for."""

    def __init__(self, data):
        self.data, self.files = data, {}

    def xlsx(self, program, writer):
        if writer not in self.files:
            if writer == "LibreOffice":
                self.files[writer] = libreoffice_wrote(self.xlsx(program, "ours"))
            else:
                norva = Norva(program)
                self.data(norva)
                self.files[writer] = norva.saved_xlsx()
                norva.close()
        return self.files[writer]


def open_request(xlsx, name):
    return json.dumps({"type": "openXlsx", "bytesBase64": base64.b64encode(xlsx).decode(), "name": name},
                      separators=(",", ":"))


class OpenOp:
    """Opens the .xlsx file that `writer` (LibreOffice or ours) wrote of a workbook (and saves it
    again when `save`): timed, with the growth of the resident set at its peak and afterwards, on
    both sides."""

    def __init__(self, name, workbook, writer, probes, save=False):
        self.workbook, self.writer, self.probes, self.save = workbook, writer, probes, save
        self.name = f"{name} ({'LO' if writer == 'LibreOffice' else 'we'} wrote)"
        self.undo = False

    def xlsx(self, program):
        self.bytes = self.workbook.xlsx(program, self.writer)
        return self.bytes

    def requests(self):
        """The request lines of the timed part, as `norva-requests` reads them."""
        return [open_request(self.bytes, "data.xlsx")] + ([json.dumps({"type": "saveXlsx"})] if self.save else [])

    def keep(self, folder):
        """The opened file and the requests that open it, kept for profiling our side."""
        os.makedirs(folder, exist_ok=True)
        stem = os.path.join(folder, re.sub(r"[^0-9A-Za-z]+", "-", self.name).strip("-"))
        with open(stem + ".xlsx", "wb") as out:
            out.write(self.bytes)
        with open(stem + ".requests", "w") as out:
            out.write("".join(line + "\n" for line in self.requests()))

    def ours(self, norva, warm_with=None):
        """Opened in a process that has only started, or that has opened `warm_with` first."""
        request = open_request(self.bytes, "data.xlsx")
        # The growth counts from a process that has started and answered, not one still loading.
        norva.answer({"type": "documentState"})
        if warm_with:
            norva.answer(open_request(warm_with, "warm.xlsx"))
            norva.answer({"type": "usedRange", "sheet": 0})
        before = memory_mib(norva.process.pid)
        reset_peak(norva.process.pid)
        reply, seconds = norva.answer(request)
        # The process gives back what the open freed once its reply is out: what it holds is read
        # when it has answered the next request.
        norva.answer({"type": "usedRange", "sheet": 0})
        memory = growth(before, memory_mib(norva.process.pid))
        if self.save:
            seconds += norva.answer({"type": "saveXlsx"})[1]
        return seconds, len(reply), memory

    def theirs(self, office, warm_with=None):
        path = os.path.join(office.profile, "data.xlsx")
        with open(path, "wb") as out:
            out.write(self.bytes)
        if warm_with:
            warm, _ = office.open_workbook(warm_with, "warm.xlsx")
            warm.close(True)
        pid = office.pid()
        before = memory_mib(pid)
        reset_peak(pid)
        opened = {}
        seconds = timed(lambda: opened.setdefault("doc", office.desktop.loadComponentFromURL(
            f"file://{path}", "_blank", 0, (office.prop("Hidden", True),))))
        memory = growth(before, memory_mib(pid))
        doc = opened["doc"]
        if self.save:
            target = os.path.join(office.profile, "saved.xlsx")
            seconds += timed(lambda: doc.storeToURL(f"file://{target}", (
                office.prop("FilterName", "Calc MS Excel 2007 XML"),)))
        return seconds, doc, memory


# A small workbook, written by the same program as the measured one, opened first where an open is
# measured warm.
WARMING = Workbook(lambda norva: norva.load([[1, "a", 2.5], ["=SUM(1:1)", "=A1*2"]]))


def opened_text(csv, rows):
    return lambda norva: norva.request(open_text_request(csv(rows)))


def open_operations(scale):
    """Each file as LibreOffice wrote it, then as we wrote it; the big ones also opened and saved
    again as LibreOffice wrote them."""
    n = lambda count: max(int(count * scale), 10)  # noqa: E731
    big, small = n(1_000_000), n(100_000)
    opened = [("LibreOffice", False), ("ours", False)]
    files = [(f"{big:,} x 10 numbers", Workbook(opened_text(numbers_csv, big)),
              [UsedRows(), Cells(-1, 0, -1, 9)], opened + [("LibreOffice", True)]),
             (f"{big:,} x 10, dates, dollars, %, texts", Workbook(opened_text(window_sheet_csv, big)),
              [UsedRows(), Cells(0, 0, 2, 9), Cells(-1, 0, -1, 9)], opened + [("LibreOffice", True)]),
             ("one row of 16,384 numbers, =SUM(1:1)", Workbook(lambda norva: norva.load(full_row())),
              [UsedRows(), Cells(0, 16374, 0, 16383), Cells(1, 0, 1, 0)], opened),
             (f"{small:,} x 8, {2 * small:,} formulas", Workbook(lambda norva: norva.load(priced_list(small))),
              [UsedRows(), Cells(-1, 0, -1, 7)], [("LibreOffice", True), ("ours", True)])]
    return [OpenOp(f"{'open + save' if save else 'open'} .xlsx of {subject}", workbook, writer, probes, save)
            for subject, workbook, probes, modes in files for writer, save in modes]


# ---------------------------------------------------------------- running both sides

def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


class Record:
    def __init__(self, op):
        self.op = op
        self.ours, self.theirs, self.undo, self.memory_ours, self.memory_theirs = [], [], [], [], []
        self.warm_ours, self.warm_theirs = [], []  # held growth of opens after a small one
        self.reply_bytes = 0
        self.disagreements = []

    def ratio_text(self):
        if not self.theirs:
            return f"{'-':>8} {'-':>15}"
        ratios = [t / o for t, o in zip(self.theirs, self.ours) if o > 0]
        return f"{median(ratios):8.2f} {min(ratios):7.2f}-{max(ratios):<7.2f}"


def compare(record, run, op, ours, office, doc, sheet):
    for probe, mine in zip(op.probes, ours):
        theirs = probe.theirs(office, doc, sheet)
        if not probe.agree(mine, theirs):
            record.disagreements.append(f"run {run + 1}, {probe.label()}: ours {mine!r:.300}, LibreOffice {theirs!r:.300}")


def run_op(op, args, office):
    record = Record(op)
    request_line = None
    xlsx = None
    for run in range(args.runs):
        norva = Norva(args.requests)
        if isinstance(op, OpenOp):
            xlsx = op.xlsx(args.requests)
            if args.keep and run == 0:
                op.keep(args.keep)
            seconds, reply_bytes, memory = op.ours(norva)
            record.memory_ours.append(memory)
            warmed = Norva(args.requests)
            record.warm_ours.append(op.ours(warmed, WARMING.xlsx(args.requests, op.writer))[2][1])
            warmed.close()
        else:
            if request_line is None and op.data:
                request_line = snapshot_request(op.data())
            if request_line:
                norva.request(request_line)
            # The page holds the block it shows, so a big change answers with ranges, not cells.
            norva.request({"type": "snapshot", "sheet": 0, "r0": 0, "c0": 0, "r1": 63, "c1": 31})
            # The office gets the same cells as the file we save of them: writing millions of
            # cells through the bridge one array at a time takes far longer than opening a file.
            if office and xlsx is None:
                xlsx = norva.saved_xlsx()
            for step in op.setup:
                norva.request(step)
            seconds, reply_bytes = norva.request(op.request() if callable(op.request) else op.request)
        record.ours.append(seconds)
        record.reply_bytes = reply_bytes
        ours = [probe.ours(norva) for probe in op.probes]
        if op.undo:
            record.undo.append(norva.request(UNDO)[0])
        norva.close()
        if not office:
            continue
        if isinstance(op, OpenOp):
            # A fresh office, as ours is a fresh process: one that opened and closed the workbooks
            # before would take the open into memory it keeps and show no growth.
            own = Office()
            try:
                theirs, doc, memory = op.theirs(own)
                record.memory_theirs.append(memory)
                record.theirs.append(theirs)
                compare(record, run, op, ours, own, doc, doc.Sheets.getByIndex(0))
                doc.close(True)
            finally:
                own.close()
            warmed = Office()
            try:
                _, doc, memory = op.theirs(warmed, WARMING.xlsx(args.requests, op.writer))
                record.warm_theirs.append(memory[1])
                doc.close(True)
            finally:
                warmed.close()
            continue
        doc, sheet = office.open_workbook(xlsx)
        theirs = op.lo(office, doc, sheet)
        opened = [doc]
        if isinstance(theirs, tuple):
            theirs, doc = theirs
            opened.append(doc)
        record.theirs.append(theirs)
        compare(record, run, op, ours, office, doc, doc.Sheets.getByIndex(0))
        for each in opened:
            each.close(True)
    return record


def memory_text(figures):
    if not figures:
        return f"{'-':>9} {'-':>9} {'-':>9}"
    return " ".join(f"{median([each[i] for each in figures]):9.1f}" for i in range(3))


def edit_row(record):
    theirs = f"{median(record.theirs):13.3f}" if record.theirs else f"{'-':>13}"
    undo = f"{median(record.undo):8.3f}" if record.undo else f"{'-':>8}"
    return (f"{record.op.name:<58} {theirs} {median(record.ours):9.3f} {record.ratio_text()} {undo} "
            f"{record.reply_bytes / 1e6:9.2f}")


def open_row(record):
    theirs = f"{median(record.theirs):13.3f}" if record.theirs else f"{'-':>13}"
    warm = " ".join(f"{median(held):9.1f}" if held else f"{'-':>9}"
                    for held in (record.warm_theirs, record.warm_ours))
    return (f"{record.op.name:<66} {theirs} {median(record.ours):9.3f} {record.ratio_text()} "
            f"{memory_text(record.memory_theirs)} {memory_text(record.memory_ours)} {warm}")


def run(args):
    chosen = lambda op: (not args.only or args.only in op.name) and not (args.skip and args.skip in op.name)  # noqa: E731
    edits = [op for op in operations(args.scale) if chosen(op)]
    opens = [op for op in open_operations(args.scale) if chosen(op)]
    office = None if args.no_office else Office()
    failed = []
    # Each row is printed as its operation ends, so that a long run shows what it has measured.
    tables = [(edits, edit_row, None,
               f"{'operation':<58} {'LibreOffice s':>13} {'ours s':>9} {'LO/ours':>8} {'spread':>15} "
               f"{'undo s':>8} {'reply MB':>9}"),
              (opens, open_row,
               "memory: MiB the resident set grew by at its peak and still held after the open, in a fresh "
               "process; 'anon': the held growth\nwithout pages of program and library files; 'warm': held "
               "after the same open in a process that opened and closed a small .xlsx\nfirst, without the "
               "first use of the opening code",
               f"{'file':<66} {'LibreOffice s':>13} {'ours s':>9} {'LO/ours':>8} {'spread':>15} "
               f"{'LO peak':>9} {'LO held':>9} {'LO anon':>9} {'our peak':>9} {'our held':>9} {'our anon':>9} "
               f"{'LO warm':>9} {'our warm':>9}")]
    print(f"{args.runs} runs each; LO/ours is the median ratio, then its lowest and highest", flush=True)
    try:
        for ops, row, title, heading in tables:
            if not ops:
                continue
            if title:
                print(f"\n{title}")
            print(heading, flush=True)
            for op in ops:
                began = time.perf_counter()
                record = run_op(op, args, office)
                print(row(record), flush=True)
                print(f"... {op.name}: {time.perf_counter() - began:.1f} s with its set-up", file=sys.stderr, flush=True)
                if record.disagreements:
                    failed.append(record)
    finally:
        if office:
            office.close()
    for record in failed:
        print(f"results differ: {record.op.name}", file=sys.stderr)
        for line in record.disagreements:
            print(f"  {line}", file=sys.stderr)
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--requests", required=True, help="the norva-requests program")
    parser.add_argument("--scale", type=float, default=1.0, help="size factor of every operation")
    parser.add_argument("--runs", type=int, default=3, help="runs of every operation on each side")
    parser.add_argument("--only", help="run only the operations whose name holds this text")
    parser.add_argument("--skip", help="leave out the operations whose name holds this text")
    parser.add_argument("--no-office", action="store_true", help="time ours alone")
    parser.add_argument("--keep", metavar="DIR", help="keep each opened .xlsx file in DIR, beside the "
                        "requests that open it in norva-requests, for profiling")
    sys.exit(run(parser.parse_args()))


if __name__ == "__main__":
    main()
