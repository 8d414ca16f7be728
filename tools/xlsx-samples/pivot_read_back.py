"""Pivot tables of another program, opened by this one: the cells the program renders for each
pivot must be the cells the file stores for it.

usage: /usr/bin/python3 pivot_read_back.py <fixtures folder> <request driver>
Makes the fixtures with pivot_fixtures.py first (exit 77 passes through when LibreOffice is
missing), opens each with `openXlsx` and compares every cell of each pivot's location.
"""
import base64
import json
import os
import posixpath
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

folder, driver = sys.argv[1:3]
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
OFFICE_REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"

made = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "pivot_fixtures.py"), folder])
if made.returncode != 0:
    sys.exit(made.returncode)


def cell_pos(ref):
    letters, digits = re.fullmatch(r"([A-Z]+)(\d+)", ref).groups()
    col = 0
    for letter in letters:
        col = col * 26 + ord(letter) - 64
    return int(digits) - 1, col - 1


def rels(package, part):
    base, name = posixpath.split(part)
    path = posixpath.join(base, "_rels", name + ".rels")
    if path not in package.namelist():
        return {}
    out = {}
    for rel in ET.fromstring(package.read(path)).iter(REL + "Relationship"):
        out[rel.get("Id")] = (rel.get("Type").rsplit("/", 1)[-1],
                              posixpath.normpath(posixpath.join(base, rel.get("Target"))))
    return out


def number_text(text):
    number = float(text)
    return str(int(number)) if number.is_integer() else repr(number)


def stored_pivots(path):
    """(sheet index, location, {(row, col): text}) per pivot table, as the file stores them."""
    package = zipfile.ZipFile(path)
    strings = []
    book_rels = rels(package, "xl/workbook.xml")
    for kind, target in book_rels.values():
        if kind == "sharedStrings":
            for item in ET.fromstring(package.read(target)).iter(MAIN + "si"):
                strings.append("".join(t.text or "" for t in item.iter(MAIN + "t")))
    sheets = ET.fromstring(package.read("xl/workbook.xml")).find(MAIN + "sheets")
    out = []
    for index, sheet in enumerate(sheets):
        part = book_rels[sheet.get(OFFICE_REL + "id")][1]
        cells = {}
        for c in ET.fromstring(package.read(part)).iter(MAIN + "c"):
            v, inline = c.find(MAIN + "v"), c.find(MAIN + "is")
            kind = c.get("t", "n")
            if kind == "s" and v is not None:
                text = strings[int(v.text)]
            elif kind == "inlineStr" and inline is not None:
                text = "".join(t.text or "" for t in inline.iter(MAIN + "t"))
            elif v is None or v.text is None:
                continue
            elif kind == "n":
                text = number_text(v.text)
            else:
                text = v.text
            cells[cell_pos(c.get("r"))] = excel_spelling(text)
        for kind, target in rels(package, part).values():
            if kind != "pivotTable":
                continue
            location = ET.fromstring(package.read(target)).find(MAIN + "location")
            first, _, last = location.get("ref").partition(":")
            (r0, c0), (r1, c1) = cell_pos(first), cell_pos(last or first)
            # The report filters stand above the location, a blank row between; their
            # selections one column right.
            pages = int(location.get("rowPageCount", "0"))
            if pages:
                r0, c1 = r0 - pages - 1, max(c1, c0 + 1)
            inside = {pos: text for pos, text in cells.items() if r0 <= pos[0] <= r1 and c0 <= pos[1] <= c1}
            out.append((index, (r0, c0, r1, c1), inside))
    return out


def rendered(path, pivots):
    requests = [{"type": "openXlsx", "name": os.path.basename(path),
                 "bytesBase64": base64.b64encode(open(path, "rb").read()).decode()}]
    for sheet, (r0, c0, r1, c1), _ in pivots:
        # Two rows and columns past the stored location show cells rendered outside it.
        requests.append({"type": "snapshot", "sheet": sheet, "r0": r0, "c0": c0, "r1": r1 + 2, "c1": c1 + 2})
    lines = "".join(json.dumps(request) + "\n" for request in requests)
    done = subprocess.run([driver], input=lines, capture_output=True, text=True, check=True)
    replies = [json.loads(line) for line in done.stdout.splitlines()]
    if "ok" not in replies[0]:
        raise SystemExit(f"{path}: openXlsx: {replies[0]}")
    out = []
    for reply in replies[1:]:
        cells = {}
        for cell in reply["ok"]["snapshot"]["cells"]:
            if cell["kind"] == "empty":
                continue
            text = cell["input"]
            cells[(cell["row"], cell["col"])] = number_text(text) if cell["kind"] == "number" else text
        out.append(cells)
    return out


def excel_spelling(text):
    """LibreOffice's own words for what no definition spells: the values field, subtotals and
    an unfiltered report filter."""
    if text == "Data":
        return "Values"
    if text == "- all -":
        return "(All)"
    if text and text.endswith(" Result") and text != "Total Result":
        return text[: -len("Result")] + "Total"
    return text


failures = []
for name in sorted(os.listdir(folder)):
    if not name.endswith(".xlsx"):
        continue
    path = os.path.join(folder, name)
    pivots = stored_pivots(path)
    if not pivots:
        failures.append(f"{name}: no pivot table stored")
        continue
    for (sheet, area, stored), shown in zip(pivots, rendered(path, pivots)):
        wrong = sorted(pos for pos in set(stored) | set(shown) if stored.get(pos) != shown.get(pos))
        if wrong:
            listed = ", ".join(f"{pos}: {stored.get(pos)!r} stored, {shown.get(pos)!r} shown" for pos in wrong[:12])
            failures.append(f"{name} sheet {sheet} {area}: {len(wrong)} cells differ: {listed}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the pivots render as their files store them")
