"""CSV between the program and other readers and writers.

usage: csv_read_back.py <reader> <samples folder> <request driver>
  python     Python's csv module reads e.csv (written by saveCsv) field for field;
  ssconvert  Gnumeric turns e.csv into .xlsx, which openpyxl reads with the same fields;
  soffice    LibreOffice writes a.xlsx as CSV, which openText opens with the same values.
Exits 77 (skipped) when the reader is missing; scripts/setup installs them all.
"""
import csv
import json
import shutil
import subprocess
import sys
import tempfile

reader, folder, driver = sys.argv[1:4]

# e.csv as its sheet shows it: numbers by their formats (the sum takes its operand's), an empty
# cell, quotes, a line break.
E_ROWS = [
    ["Name", "Note", "Amount"],
    ["Zoë", 'say "hi"', "1,234.50"],
    ["a,b", "  lead", "7"],
    ["", "line 1\nline 2", "1,241.50"],
]


def skip(what):
    print(f"skipped: {what} is not installed (scripts/setup installs it)")
    sys.exit(77)


def need(program):
    if shutil.which(program) is None:
        skip(program)


def fail(message):
    print(message)
    sys.exit(1)


def read_python():
    with open(f"{folder}/e.csv", newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file, strict=True))
    if rows != E_ROWS:
        fail(f"csv reads {rows!r}, expected {E_ROWS!r}")


def read_ssconvert(work):
    need("ssconvert")
    try:
        import openpyxl
    except ImportError:
        skip("python3-openpyxl")
    converted = f"{work}/e.xlsx"
    subprocess.run(["ssconvert", f"{folder}/e.csv", converted], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sheet = openpyxl.load_workbook(converted).active
    rows = [["" if cell is None else str(cell) for cell in row]
            for row in sheet.iter_rows(min_row=1, max_row=len(E_ROWS), max_col=3, values_only=True)]
    # Gnumeric reads numbers as numbers; the fields it keeps as text must arrive unchanged.
    wanted = [list(row) for row in E_ROWS]
    wanted[1][2], wanted[2][2], wanted[3][2] = "1234.5", "7", "1241.5"
    if rows != wanted:
        fail(f"ssconvert and openpyxl read {rows!r}, expected {wanted!r}")


def read_soffice(work):
    need("soffice")
    subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
                    "--convert-to", "csv", "--outdir", work, f"{folder}/a.xlsx"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(f"{work}/a.csv", encoding="utf-8", newline="") as file:
        text = file.read()
    requests = [
        {"type": "openText", "text": text, "name": "a.csv",
         "options": {"split": {"kind": "delimited", "comma": True}}},
        {"type": "snapshot", "sheet": 0, "r0": 0, "c0": 0, "r1": 9, "c1": 9},
    ]
    lines = "".join(json.dumps(request) + "\n" for request in requests)
    done = subprocess.run([driver], input=lines, capture_output=True, text=True, check=True)
    opened, snapshot = [json.loads(line) for line in done.stdout.splitlines()]
    if "ok" not in opened:
        fail(f"openText: {opened}")
    cells = {(cell["row"], cell["col"]): (cell["kind"], cell["input"])
             for cell in snapshot["ok"]["snapshot"]["cells"]}
    # LibreOffice writes the numbers as their format shows them (12.50); they open as numbers.
    wanted = {
        (0, 0): ("text", "Item"), (0, 1): ("text", "Amount"),
        (1, 0): ("text", "apples"), (1, 1): ("number", "12.5"),
        (2, 0): ("text", "pears & plums"), (2, 1): ("number", "7"),
        (3, 0): ("text", "Total"), (3, 1): ("number", "19.5"),
    }
    if cells != wanted:
        fail(f"openText of LibreOffice's CSV {text!r} gives {cells!r}, expected {wanted!r}")


with tempfile.TemporaryDirectory() as work:
    if reader == "python":
        read_python()
    elif reader == "ssconvert":
        read_ssconvert(work)
    elif reader == "soffice":
        read_soffice(work)
    else:
        fail(f"unknown reader {reader}")
print(f"{reader} reads the CSV samples")
