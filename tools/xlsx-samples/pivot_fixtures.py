"""Pivot tables laid out by LibreOffice, saved as .xlsx: the files another program made, whose
stored cells the program's own rendering of the same pivots must reproduce.

usage: /usr/bin/python3 pivot_fixtures.py <folder>
Writes one workbook per layout into the folder; exits 77 (skipped) when LibreOffice or its
Python bridge is missing (scripts/setup installs them).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
    from com.sun.star.sheet import DataPilotFieldLayoutInfo, DataPilotFieldSortInfo
    from com.sun.star.sheet.DataPilotFieldOrientation import COLUMN, DATA, PAGE, ROW
    from com.sun.star.sheet.GeneralFunction import AUTO, AVERAGE, COUNT, MAX, SUM
    from com.sun.star.table import CellAddress, CellRangeAddress
except ImportError:
    print("skipped: python3-uno is not installed (scripts/setup installs it)")
    sys.exit(77)

# DataPilotFieldLayoutMode.
TABULAR_LAYOUT, OUTLINE_SUBTOTALS_TOP, OUTLINE_SUBTOTALS_BOTTOM = 0, 1, 2

SOURCE = [
    ("Region", "Product", "Quarter", "Amount", "Units"),
    ("East", "Pens", "Q1", 10, 1),
    ("West", "Pens", "Q2", 20, 2),
    ("East", "Ink", "Q1", 30, 3),
    ("West", "Ink", "Q1", 40, 1),
    ("East", "Pens", "Q2", 5, 2),
    ("North", "Paper", "Q3", 12, 4),
    ("North", "Pens", "Q1", 7, 1),
    ("West", "Paper", "Q3", 9, 5),
    ("East", "Paper", "Q2", 14, 2),
    ("South", "Ink", "Q2", 3, 1),
]

# name: (row fields, column fields, page fields, data fields as (source field, function),
#        layout of the row fields, subtotals on the outer fields, row grand, column grand[,
#        extras: "blank lines" after the outer row items, fields sorted "descending", items
#        "hidden" by field])
LAYOUTS = {
    "rows_outline": (["Region", "Product"], [], [], [("Amount", SUM)], OUTLINE_SUBTOTALS_TOP, True, True, True),
    "rows_outline_bottom": (["Region", "Product"], [], [], [("Amount", SUM)], OUTLINE_SUBTOTALS_BOTTOM, True, True, True),
    "rows_tabular": (["Region", "Product"], [], [], [("Amount", SUM)], TABULAR_LAYOUT, True, True, True),
    "rows_tabular_plain": (["Region", "Product"], [], [], [("Amount", SUM)], TABULAR_LAYOUT, False, True, True),
    "cross": (["Region"], ["Quarter"], [], [("Amount", SUM)], TABULAR_LAYOUT, True, True, True),
    "cross_no_grand": (["Region"], ["Quarter"], [], [("Amount", SUM)], TABULAR_LAYOUT, True, False, False),
    "cross_two_rows": (["Region", "Product"], ["Quarter"], [], [("Amount", SUM)], TABULAR_LAYOUT, True, True, True),
    "two_data": (["Region"], [], [], [("Amount", SUM), ("Units", COUNT)], TABULAR_LAYOUT, True, True, True),
    "two_data_cross": (["Product"], ["Quarter"], [], [("Amount", SUM), ("Units", MAX)], TABULAR_LAYOUT, True, True, True),
    "page_field": (["Region"], [], ["Product"], [("Amount", AVERAGE)], TABULAR_LAYOUT, True, True, True),
    "cross_two_cols": (["Region"], ["Quarter", "Product"], [], [("Amount", SUM)], TABULAR_LAYOUT, True, True, True),
    "cross_outline": (["Region", "Product"], ["Quarter"], [], [("Amount", SUM)], OUTLINE_SUBTOTALS_TOP, True, True, True),
    "three_rows": (["Region", "Quarter", "Product"], [], [], [("Units", SUM)], TABULAR_LAYOUT, True, True, True),
    "two_pages": (["Product"], [], ["Region", "Quarter"], [("Amount", SUM)], TABULAR_LAYOUT, True, True, True),
    "blank_lines": (["Region", "Product"], [], [], [("Amount", SUM)], OUTLINE_SUBTOTALS_TOP, True, True, True,
                    {"blank lines": True}),
    "sorted_hidden": (["Region", "Product"], ["Quarter"], [], [("Amount", SUM)], TABULAR_LAYOUT, True, True, True,
                      {"descending": ["Region"], "hidden": {"Region": ["South"], "Quarter": ["Q2"]}}),
}


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def connect(work):
    pipe = f"norva_pivots_{os.getpid()}"
    office = subprocess.Popen(
        ["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless", "--invisible",
         "--norestore", "--nologo", f"--accept=pipe,name={pipe};urp;"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(240):
        try:
            context = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
            return office, context
        except NoConnectException:
            if office.poll() is not None:
                break
            time.sleep(0.25)
    office.kill()
    print("LibreOffice did not start")
    sys.exit(1)


def make_pivot(desktop, path, layout):
    rows, cols, pages, data, mode, subtotals, row_grand, col_grand, *extras = layout
    extras = extras[0] if extras else {}
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheets = doc.Sheets
    source = sheets.getByIndex(0)
    for r, line in enumerate(SOURCE):
        for c, value in enumerate(line):
            cell = source.getCellByPosition(c, r)
            if isinstance(value, str):
                cell.String = value
            else:
                cell.Value = value
    sheets.insertNewByName("Pivot", 1)
    tables = sheets.getByIndex(1).DataPilotTables
    desc = tables.createDataPilotDescriptor()
    desc.SourceRange = CellRangeAddress(0, 0, 0, len(SOURCE[0]) - 1, len(SOURCE) - 1)
    desc.RowGrand, desc.ColumnGrand = row_grand, col_grand
    names = list(SOURCE[0])
    fields = desc.DataPilotFields

    def field(name):
        return fields.getByIndex(names.index(name))

    for at, name in enumerate(rows):
        f = field(name)
        f.Orientation = ROW
        info = DataPilotFieldLayoutInfo()
        info.LayoutMode = mode
        info.AddEmptyLines = extras.get("blank lines", False) and at + 1 < len(rows)
        f.LayoutInfo = info
        # The innermost field never shows subtotals of its own.
        f.Subtotals = (AUTO,) if subtotals and at + 1 < len(rows) else ()
    for at, name in enumerate(cols):
        field(name).Orientation = COLUMN
        field(name).Subtotals = (AUTO,) if subtotals and at + 1 < len(cols) else ()
    for name in pages:
        field(name).Orientation = PAGE
    for name, function in data:
        f = field(name)
        f.Orientation = DATA
        f.Function = function
    for name in extras.get("descending", []):
        order = DataPilotFieldSortInfo()
        order.Field, order.IsAscending, order.Mode = name, False, 1  # DataPilotFieldSortMode.NAME
        field(name).SortInfo = order
    for name, items in extras.get("hidden", {}).items():
        for item in items:
            field(name).Items.getByName(item).IsHidden = True
    if len(data) > 1:
        # The values go across, as a new table of the program and of Excel puts them.
        fields.getByName("Data").Orientation = COLUMN
    tables.insertNewByName("DataPilot1", CellAddress(1, 0, 2 if pages else 0), desc)
    doc.storeToURL(uno.systemPathToFileUrl(path), (prop("FilterName", "Calc MS Excel 2007 XML"),))
    doc.close(True)
    state_what_was_laid_out(path, row_grand, col_grand, mode == OUTLINE_SUBTOTALS_BOTTOM,
                            extras.get("blank lines", False))


def state_what_was_laid_out(path, row_grand, col_grand, subtotals_below, blank_lines):
    """LibreOffice leaves out of the definition what its cells show of the grand totals it
    turned off, its own grand total caption, subtotals below their items and blank lines after
    them. They are put in as Excel states them (the outer row field comes first in the field
    list of every layout here)."""
    with zipfile.ZipFile(path) as package:
        parts = [(info, package.read(info.filename)) for info in package.infolist()]
    attrs = ' grandTotalCaption="Total Result"'
    if not row_grand:
        attrs += ' colGrandTotals="0"'
    if not col_grand:
        attrs += ' rowGrandTotals="0"'
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for info, data in parts:
            if info.filename.startswith("xl/pivotTables/pivotTable") and info.filename.endswith(".xml"):
                data = data.replace(b"<pivotTableDefinition ", b"<pivotTableDefinition" + attrs.encode() + b" ", 1)
                if blank_lines:
                    data = data.replace(b'<pivotField axis="axisRow"', b'<pivotField insertBlankRow="1" axis="axisRow"', 1)
                if subtotals_below:
                    data = data.replace(b'<pivotField axis="axisRow"', b'<pivotField subtotalTop="0" axis="axisRow"')
            package.writestr(info, data)


def main():
    if shutil.which("soffice") is None:
        print("skipped: soffice is not installed (scripts/setup installs it)")
        sys.exit(77)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        office, context = connect(work)
        try:
            desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
            for name, layout in LAYOUTS.items():
                make_pivot(desktop, os.path.join(folder, f"{name}.xlsx"), layout)
            try:
                desktop.terminate()
            except Exception:  # the bridge goes down with the office
                pass
        finally:
            try:
                office.wait(timeout=30)
            except subprocess.TimeoutExpired:
                office.kill()


main()
