#!/usr/bin/python3
"""Workbooks of large parts, driven under an address-space limit of 2 GB.

A workbook whose 12,000 cells all show one shared text of 1 MiB opens, saves and opens again,
takes a recovery copy that restores it, a search for a text it lacks finds nothing and one for a
text in it finds every cell with the start of the text alone, and a block of it whose texts pass
the range text's bound is refused with that bound named: each cell must cost its text once, not
once per cell (a copy per cell needs 12 GB). A sheet part of more than 1 GiB, which its reader streams, opens
with its cells: no whole entry of it is ever in memory.

  large_parts_memory_test.py NORVA_REQUESTS
"""

import base64
import io
import json
import resource
import subprocess
import sys
import zipfile

ROWS, COLS = 120, 100
TEXT = "".join(f"{i:07d} " for i in range(1 << 17))  # 1 MiB
LIMIT = 2_000_000_000

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml"


def shared_text_rows():
    # Cells without a reference take the places after the one before them.
    return "".join(f'<row r="{r + 1}">' + '<c t="s"><v>0</v></c>' * COLS + "</row>" for r in range(ROWS))


def padded_rows():
    # Mostly blanks, with comments of digits that keep the part within a real compression ratio.
    gap = " " * (1 << 19) + "<!--" + "".join(str(i * 7919 % 10) for i in range(1000)) + "-->"
    return '<row r="1"><c t="s"><v>0</v></c></row>' + gap * 2100 + '<row r="2"><c><v>7</v></c></row>'


def workbook_file(rows):
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            f'<Override PartName="/xl/workbook.xml" ContentType="{TYPE}.sheet.main+xml"/>'
            f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{TYPE}.worksheet+xml"/>'
            f'<Override PartName="/xl/sharedStrings.xml" ContentType="{TYPE}.sharedStrings+xml"/></Types>',
        "_rels/.rels":
            f'<Relationships xmlns="{PACKAGE_REL}"><Relationship Id="rId1" '
            f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml":
            f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="Long" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            f'<Relationships xmlns="{PACKAGE_REL}">'
            f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml": f'<worksheet xmlns="{MAIN}"><sheetData>{rows}</sheetData></worksheet>',
        "xl/sharedStrings.xml": f'<sst xmlns="{MAIN}" count="{ROWS * COLS}" uniqueCount="1"><si><t>{TEXT}</t></si></sst>',
    }
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts.items():
            archive.writestr(name, data)
    return base64.b64encode(out.getvalue()).decode()


def sheet_part_size(file):
    return zipfile.ZipFile(io.BytesIO(base64.b64decode(file))).getinfo("xl/worksheets/sheet1.xml").file_size


def line(record):
    return json.dumps(record, separators=(",", ":"))


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


def run(program, requests):
    out = subprocess.run([program], input="".join(r + "\n" for r in requests).encode(),
                         capture_output=True, check=True, preexec_fn=limited).stdout
    return out.decode().splitlines()


def main():
    program = sys.argv[1]
    first = line({"type": "cellText", "sheet": 0, "row": ROWS - 1, "col": COLS - 1})
    opened, saved, recovery, found, matched, block, shown = run(program, [
        line({"type": "openXlsx", "name": "long.xlsx", "bytesBase64": workbook_file(shared_text_rows())}),
        line({"type": "saveXlsx"}),
        line({"type": "recoverySnapshot"}),
        line({"type": "findCells", "query": "not in the text", "matchCase": False, "wholeCell": False}),
        line({"type": "findCells", "query": "0131071", "matchCase": False, "wholeCell": False}),
        line({"type": "rangeText", "sheet": 0, "r0": 0, "c0": 0, "r1": 63, "c1": 31}),
        first,
    ])
    failures = []
    if not opened.startswith('{"ok":{"type":"opened"'):
        failures.append(f"the file did not open: {opened[:300]}")
    if not saved.startswith('{"ok":{"type":"saved"'):
        failures.append(f"the file did not save: {saved[:300]}")
    else:
        again, shown_again = run(program, [
            line({"type": "openXlsx", "name": "again.xlsx", "bytesBase64": json.loads(saved)["ok"]["bytesBase64"]}),
            first,
        ])
        if not again.startswith('{"ok":{"type":"opened"') or shown_again != shown:
            failures.append(f"the saved file does not open as it was: {again[:300]} / {shown_again[:300]}")
    if not recovery.startswith('{"ok":{"type":"recoverySnapshot"'):
        failures.append(f"no recovery copy was taken: {recovery[:300]}")
    else:
        copy = json.loads(recovery)["ok"]["json"]
        if copy.count(TEXT[:1000]) != 1:
            failures.append("the recovery copy does not hold the long text once")
        restored, shown_restored = run(program, [
            line({"type": "restoreRecovery", "json": copy, "name": "long.xlsx"}),
            first,
        ])
        if not restored.startswith('{"ok":{"type":"info"') or shown_restored != shown:
            failures.append(f"the recovery copy does not restore: {restored[:300]} / {shown_restored[:300]}")
    cells = json.loads(matched)["ok"]["cells"] if matched.startswith('{"ok"') else []
    cut = TEXT[:1024]
    if len(cells) != ROWS * COLS or any(c["input"] != cut or not c.get("inputPartial") for c in cells):
        failures.append(f"the search for a text in it answered {matched[:300]}")
    if TEXT not in shown:
        failures.append(f"the last cell does not show the text: {shown[:300]}")
    if found != '{"ok":{"type":"found","cells":[]}}':
        failures.append(f"the search answered {found[:300]}")
    refused = '{"err":{"code":"range_too_large","message":"range text has more than 1073741824 bytes"}}'
    if block != refused:
        failures.append(f"the block answered {block[:300]}, not {refused}")
    large = workbook_file(padded_rows())
    if sheet_part_size(large) <= 1 << 30:
        failures.append(f"the sheet part is only {sheet_part_size(large)} bytes")
    read, second = run(program, [
        line({"type": "openXlsx", "name": "large.xlsx", "bytesBase64": large}),
        line({"type": "cellText", "sheet": 0, "row": 1, "col": 0}),
    ])
    if not read.startswith('{"ok":{"type":"opened"') or '"input":"7"' not in second:
        failures.append(f"the large sheet part did not open with its cells: {read[:300]} / {second[:300]}")
    print("\n".join(failures), end="\n" if failures else "")
    return int(bool(failures))


if __name__ == "__main__":
    sys.exit(main())
