"""The sample files as openpyxl reads them: formulas as written and the values cached beside them,
charts and pictures."""
import sys

import openpyxl

folder = sys.argv[1]
# (file, sheet, cell, formula view, cached value view)
cases = [
    ("a.xlsx", "Sheet1", "A1", "Item", "Item"),
    ("a.xlsx", "Sheet1", "B2", 12.5, 12.5),
    ("a.xlsx", "Sheet1", "A3", "pears & plums", "pears & plums"),
    ("a.xlsx", "Sheet1", "B4", "=SUM(B2:B3)", 19.5),
    ("b.xlsx", "Sheet1", "B1", "=A1*10", 10),
    ("b.xlsx", "Sheet1", "A3", 3, 3),
    ("b.xlsx", "Sheet1", "A5", True, True),
    ("b.xlsx", "Notes", "A1", "=Sheet1!B1+1", 11),
    ("b.xlsx", "Notes", "A2", "  spaced text", "  spaced text"),
    ("w.xlsx", "Sheet1", "B2", "=Table1[[#This Row],[Amount]]*2", 8),
    ("w.xlsx", "Sheet1", "E2", "=A2+D1:D3", 9),
    ("w.xlsx", "Sheet1", "G1", "=D1:D2 D2:D3", 5),
    ("g.xlsx", "Sheet1", "A2049", "=A2048+1", 2049),
    ("g.xlsx", "Sheet1", "B2049", "=A2049*2", 4098),
    ("g.xlsx", "Sheet1", "C2049", "=SUM($A$1:A2049)", 2100225),
    ("g.xlsx", "Sheet1", "D6000", '=_xlfn.IFS(A6000>3000,"high",TRUE,"low")', "high"),
]
failures = []
books = {}
for name in {case[0] for case in cases}:
    books[name] = (openpyxl.load_workbook(f"{folder}/{name}"),
                   openpyxl.load_workbook(f"{folder}/{name}", data_only=True))
for name, sheet, cell, written, cached in cases:
    formulas, values = books[name]
    got = (formulas[sheet][cell].value, values[sheet][cell].value)
    if got != (written, cached):
        failures.append(f"{name} {sheet}!{cell}: {got!r}, expected {(written, cached)!r}")
# w.xlsx: the array operation inside SUM is an array formula over its cell; the picture shown
# twice.
w_formulas, w_values = books["w.xlsx"][0]["Sheet1"], books["w.xlsx"][1]["Sheet1"]
array = w_formulas["F1"].value
# openpyxl before 3.1 gives the text and keeps the array's attributes aside.
if hasattr(array, "ref"):
    array = (array.text, {"t": "array", "ref": array.ref})
else:
    array = (array, getattr(w_formulas, "formula_attributes", {}).get("F1"))
got = (array, w_values["F1"].value, len(w_formulas._images))
if got != (("=SUM(A2:A3*D2:D3)", {"t": "array", "ref": "F1"}), 74, 2):
    failures.append(f"w.xlsx array formula and pictures: {got!r}")
# l.xlsx: each legacy array formula over its whole range on its first cell, the other cells of
# the range holding its values.
arrays, array_values = (openpyxl.load_workbook(f"{folder}/l.xlsx", data_only=data)["Sheet1"]
                        for data in (False, True))
seen_arrays = []
for cell in ("A1", "D1"):
    formula = arrays[cell].value
    if hasattr(formula, "ref"):
        seen_arrays.append((cell, formula.text, formula.ref))
    else:
        seen_arrays.append((cell, formula, getattr(arrays, "formula_attributes", {}).get(cell, {}).get("ref")))
seen_arrays.append([array_values[c].value for c in ("A1", "A2", "A3", "D1", "E2", "D3", "E3")])
seen_arrays.append([arrays[c].value for c in ("A2", "A3", "E3")])
if seen_arrays != [("A1", "=SUM(B1:C1*B2:C2)", "A1:A3"), ("D1", "=B1:C2*2", "D1:E3"),
                   [11, 11, 11, 2, 8, "#N/A", "#N/A"], [11, 11, "#N/A"]]:
    failures.append(f"l.xlsx array formulas: {seen_arrays!r}")
a = books["a.xlsx"][0]["Sheet1"]
if not a["A1"].font.b or a["B2"].number_format != "0.00" or a.freeze_panes != "A2":
    failures.append(f"a.xlsx styles: bold {a['A1'].font.b}, format {a['B2'].number_format!r}, "
                    f"freeze {a.freeze_panes!r}")
notes = books["b.xlsx"][0]["Notes"]
if [str(r) for r in notes.merged_cells.ranges] != ["A3:B4"]:
    failures.append(f"b.xlsx merges: {notes.merged_cells.ranges}")
features = openpyxl.load_workbook(f"{folder}/c.xlsx")["Sheet1"]
seen = {
    "rules": [(str(r.sqref), [rule.type for rule in r.rules]) for r in features.conditional_formatting],
    "validations": [(str(v.sqref), v.type, v.formula1) for v in features.data_validations.dataValidation],
    "tables": [(t.displayName, t.ref) for t in features.tables.values()],
    "notes": [(c, features[c].comment.text if features[c].comment else None) for c in ("E2", "E3")],
    "links": [("F2", features["F2"].hyperlink.target if features["F2"].hyperlink else None)],
}
wanted = {
    "rules": [("B2:B3", ["cellIs"])],
    "validations": [("D2:D3", "list", '"yes,no"')],
    "tables": [("Table1", "A1:B3")],
    "notes": [("E2", "a note"), ("E3", "mirror")],
    "links": [("F2", "https://example.com/")],
}
for key, value in wanted.items():
    got = seen[key]
    if key == "notes":
        # The thread on E3 reaches openpyxl as its legacy mirror note.
        got = [(cell, "mirror" if text and text.startswith("[Threaded comment]") else text) for cell, text in got]
    if got != value:
        failures.append(f"c.xlsx {key}: {got!r}, expected {value!r}")
sheet = openpyxl.load_workbook(f"{folder}/d.xlsx")["Sheet1"]
columns = [(c.colId, list(c.filters.filter), bool(c.filters.blank)) for c in sheet.auto_filter.filterColumn]
hidden = [r for r in range(1, 7) if sheet.row_dimensions[r].hidden]
if (sheet.auto_filter.ref, columns, hidden) != ("A1:B6", [(1, ["7", "12"], False)], [2, 6]):
    failures.append(f"d.xlsx filter: {sheet.auto_filter.ref!r} {columns!r}, hidden rows {hidden!r}")
# f.xlsx: the charts with their kinds and series references, and the picture (read with Pillow).
charts = openpyxl.load_workbook(f"{folder}/f.xlsx")["Sheet1"]
kinds = [type(chart).__name__ for chart in charts._charts]
if sorted(kinds) != ["BarChart", "LineChart", "PieChart", "ScatterChart"]:
    failures.append(f"f.xlsx charts: {kinds}")
else:
    bar = next(chart for chart in charts._charts if type(chart).__name__ == "BarChart")
    # The secondary-axis series is a second bar group of the plot area.
    refs = [series.val.numRef.f for group in bar._charts for series in group.series]
    if refs != ["Sheet1!$B$1:$B$3", "Sheet1!$C$1:$C$3"]:
        failures.append(f"f.xlsx bar series: {refs}")
if len(charts._images) != 1:
    failures.append(f"f.xlsx pictures: {len(charts._images)}")
pivots = [(p.name, p.location.ref, [f.name for f in p.cache.cacheFields], p.cache.recordCount,
           len(p.cache.records.r), [f.x for f in p.rowFields], [f.x for f in p.colFields],
           [(d.name, d.fld) for d in p.dataFields])
          for p in openpyxl.load_workbook(f"{folder}/p.xlsx")["Sheet1"]._pivots]
if pivots != [("PivotTable1", "E1:H5", ["Region", "Product", "Amount"], 5, 5, [0], [1], [("Sum of Amount", 2)])]:
    failures.append(f"p.xlsx pivots: {pivots!r}")
# s.xlsx: the table slicer's selection as the table's filter, the pivot slicer's as hidden items.
slicers = openpyxl.load_workbook(f"{folder}/s.xlsx")["Sheet1"]
table_filter = [(c.colId, c.filters.filter) for c in slicers.tables["Table1"].autoFilter.filterColumn]
region_items = [(i.x, bool(i.h)) for i in slicers._pivots[0].pivotFields[0].items if i.x is not None]
if table_filter != [(1, ["Ink"])] or region_items != [(0, False), (1, True)]:
    failures.append(f"s.xlsx slicer selections: {table_filter!r} {region_items!r}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
