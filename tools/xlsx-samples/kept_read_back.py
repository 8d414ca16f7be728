"""A workbook another program made, opened and saved by this one: its names over deleted
references keep their sheets, and its cells stored without a style keep the default style under
styled columns and rows, as another reader of the saved file sees them.

usage: /usr/bin/python3 kept_read_back.py <openpyxl|soffice> <request driver>; exits 77 (skipped)
when the reader is missing.
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

reader, driver = sys.argv[1:3]
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
TYPES = "application/vnd.openxmlformats-officedocument.spreadsheetml"

# Column A is styled Times New Roman 12 and column B text ("@"), row 5 Times New Roman 12. A1,
# B1 and D5 carry no style and A2 the default one: each shows the default style; A3 and B2 their
# own.
SHEET1 = (
    '<cols><col min="1" max="1" width="12" style="1" customWidth="1"/>'
    '<col min="2" max="2" width="12" style="2" customWidth="1"/></cols><sheetData>'
    '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>'
    '<row r="2"><c r="A2" s="0"><v>3</v></c><c r="B2" s="2"><v>4</v></c></row>'
    '<row r="3"><c r="A3" s="1"><v>5</v></c></row>'
    '<row r="5" s="1" customFormat="1"><c r="D5"><v>6</v></c></row></sheetData>'
)
NAMES = {
    "Broken": "Sheet1!#REF!",
    "Mixed": "SUM('My data'!#REF!,Sheet1!$A$1)",
}


def fixture(path):
    names = "".join(f'<definedName name="{name}">{text.replace("&", "&amp;")}</definedName>'
                    for name, text in NAMES.items())
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            f'<Override PartName="/xl/workbook.xml" ContentType="{TYPES}.sheet.main+xml"/>'
            f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{TYPES}.worksheet+xml"/>'
            f'<Override PartName="/xl/worksheets/sheet2.xml" ContentType="{TYPES}.worksheet+xml"/>'
            f'<Override PartName="/xl/styles.xml" ContentType="{TYPES}.styles+xml"/></Types>',
        "_rels/.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml":
            f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
            '<sheet name="Sheet1" sheetId="1" r:id="rId1"/><sheet name="My data" sheetId="2" r:id="rId2"/>'
            f'</sheets><definedNames>{names}</definedNames></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/>'
            f'<Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/></Relationships>',
        "xl/styles.xml":
            f'<styleSheet xmlns="{MAIN}"><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>'
            '<font><sz val="12"/><name val="Times New Roman"/></font></fonts>'
            '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
            '<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>'
            '<cellXfs count="3"><xf xfId="0"/><xf fontId="1" applyFont="1" xfId="0"/>'
            '<xf numFmtId="49" applyNumberFormat="1" xfId="0"/></cellXfs></styleSheet>',
        "xl/worksheets/sheet1.xml": f'<worksheet xmlns="{MAIN}">{SHEET1}</worksheet>',
        "xl/worksheets/sheet2.xml": f'<worksheet xmlns="{MAIN}"><sheetData/></worksheet>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, text in parts.items():
            package.writestr(name, '<?xml version="1.0" encoding="UTF-8"?>' + text)


def saved_by_us(source, target):
    with open(source, "rb") as file:
        opened = json.dumps({"type": "openXlsx", "name": "kept.xlsx",
                             "bytesBase64": base64.b64encode(file.read()).decode()})
    run = subprocess.run([driver], input=opened + '\n{"type":"saveXlsx"}\n', capture_output=True,
                         text=True, check=True)
    replies = [json.loads(line) for line in run.stdout.splitlines()]
    if "ok" not in replies[0] or "ok" not in replies[1]:
        sys.exit(f"the program did not open and save the file: {run.stdout[:400]}")
    with open(target, "wb") as file:
        file.write(base64.b64decode(replies[1]["ok"]["bytesBase64"]))


# (cell, font name, number format) as a reader should see them.
CELLS = [("A1", "Calibri", "General"), ("B1", "Calibri", "General"), ("A2", "Calibri", "General"),
         ("A3", "Times New Roman", "General"), ("B2", "Calibri", "@"), ("D5", "Calibri", "General")]


def check_openpyxl(saved):
    try:
        import openpyxl
    except ImportError:
        print("skipped: python3-openpyxl is not installed (scripts/setup installs it)")
        sys.exit(77)
    book = openpyxl.load_workbook(saved)
    failures = []
    names = {name.name: name.attr_text for name in book.defined_names.definedName}
    if names != NAMES:
        failures.append(f"names {names!r}, expected {NAMES!r}")
    sheet = book["Sheet1"]
    for cell, font, number_format in CELLS:
        got = (sheet[cell].font.name, sheet[cell].number_format)
        if got != (font, number_format):
            failures.append(f"{cell}: {got!r}, expected {(font, number_format)!r}")
    return failures


def check_soffice(saved, work):
    if shutil.which("soffice") is None:
        print("skipped: soffice is not installed (scripts/setup installs it)")
        sys.exit(77)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
                    "--convert-to", "ods", "--outdir", work, saved], capture_output=True, check=True)
    with zipfile.ZipFile(os.path.join(work, "saved.ods")) as package:
        content = ET.fromstring(package.read("content.xml"))
    ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
          "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
          "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0"}
    failures = []
    # LibreOffice spells a name's broken references in its own way (sheet1!#ref!): the sheet
    # must be there.
    expressions = {e.get(f"{{{ns['table']}}}name"): e.get(f"{{{ns['table']}}}expression")
                   for e in content.iter(f"{{{ns['table']}}}named-expression")}
    for name, sheet_ref in (("Broken", "sheet1!#ref!"), ("Mixed", "'my data'!#ref!")):
        if sheet_ref not in (expressions.get(name) or "").lower():
            failures.append(f"name {name}: {expressions.get(name)!r} lacks {sheet_ref}")
    fonts = {}
    for style in content.iter(f"{{{ns['style']}}}style"):
        text = style.find("style:text-properties", ns)
        fonts[style.get(f"{{{ns['style']}}}name")] = text.get(f"{{{ns['style']}}}font-name") if text is not None else None
    # The cell's own style, else its column's default cell style.
    table = content.find(".//table:table", ns)
    column_styles = []
    for column in table.iter(f"{{{ns['table']}}}table-column"):
        repeat = int(column.get(f"{{{ns['table']}}}number-columns-repeated", "1"))
        column_styles += [column.get(f"{{{ns['table']}}}default-cell-style-name")] * min(repeat, 8)
    shown = {}
    for row_index, row in enumerate(table.iter(f"{{{ns['table']}}}table-row")):
        col = 0
        for cell in row.iter(f"{{{ns['table']}}}table-cell"):
            style = cell.get(f"{{{ns['table']}}}style-name") or (column_styles[col] if col < len(column_styles) else None)
            if cell.get(f"{{{ns['office']}}}value") is not None:
                shown[f"{chr(65 + col)}{row_index + 1}"] = fonts.get(style) or "Calibri"
            col += int(cell.get(f"{{{ns['table']}}}number-columns-repeated", "1"))
    for cell, font, _ in CELLS:
        if shown.get(cell) != font:
            failures.append(f"{cell}: font {shown.get(cell)!r}, expected {font!r}")
    return failures


work = tempfile.mkdtemp()
try:
    fixture(os.path.join(work, "kept.xlsx"))
    saved = os.path.join(work, "saved.xlsx")
    saved_by_us(os.path.join(work, "kept.xlsx"), saved)
    failures = check_openpyxl(saved) if reader == "openpyxl" else check_soffice(saved, work)
finally:
    shutil.rmtree(work, ignore_errors=True)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{reader} reads the kept names and cell styles")
