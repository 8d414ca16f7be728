#!/bin/sh
# Hands the sample files to another reader of .xlsx and checks the values it sees.
# usage: read_back.sh <reader> <samples folder>; exits 77 (skipped) when the reader is missing.
set -eu
reader=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "skipped: $1 is not installed (scripts/setup installs it)"
    exit 77
  fi
}

# expect <file> <line>: the CSV text holds that line, quotes aside (readers quote differently).
expect() {
  if ! tr -d '"' < "$1" | grep -qxF "$2"; then
    echo "$(basename "$1") lacks the line: $2"
    echo "--- it holds:"
    cat "$1"
    exit 1
  fi
}

# expect_counts <file> <pattern>:<n> ...: each grep pattern occurs n times in the file (what a
# reader kept of the features, charts and pictures).
expect_counts() {
  file=$1
  shift
  for want in "$@"; do
    pattern=${want%:*}
    found=$(grep -o "$pattern" "$file" | wc -l)
    if [ "$found" -ne "${want##*:}" ]; then
      echo "$(basename "$file") holds $found of $pattern, expected ${want##*:}"
      exit 1
    fi
  done
}

# expect_start <file> <prefix>: a line of the CSV text begins with the prefix, quotes aside
# (readers pad rows with empty fields differently).
expect_start() {
  if ! tr -d '"' < "$1" | grep -q -- "^$2"; then
    echo "$(basename "$1") lacks a line beginning: $2"
    echo "--- it holds:"
    cat "$1"
    exit 1
  fi
}

# w.xlsx's formulas as the reader computes them: the table's this-row formulas, the implied
# intersection, the array operation inside SUM and the intersection of two ranges.
check_formulas() {
  expect_start "$1/w.csv" 'Amount,Twice,,1,,74,5'
  expect_start "$1/w.csv" '4,8,,5,9'
  expect_start "$1/w.csv" '6,12,,9'
}

# l.xlsx's legacy array formulas over their whole ranges: one value in each cell of A1:A3, an
# array element-wise over D1:E3 with #N/A past its rows.
check_arrays() {
  expect_start "$1/l.csv" '11,1,2,2,4'
  expect_start "$1/l.csv" '11,3,4,6,8'
  expect_start "$1/l.csv" '11,,,#N/A,#N/A'
}

check_csv() {
  expect "$1/a.csv" 'Item,Amount'
  expect "$1/a.csv" 'apples,12.5'
  expect "$1/a.csv" 'pears & plums,7'
  expect "$1/a.csv" 'Total,19.5'
  # b.xlsx's dynamic arrays are left to readers that know them (openpyxl below).
  expect "$1/b.csv" 'TRUE,'
}

case $reader in
  zipinfo)
    need zipinfo
    for file in "$samples"/*.xlsx; do zipinfo -t "$file"; done
    # w.xlsx shows one picture twice: a media part for each.
    media=$(zipinfo -1 "$samples/w.xlsx" | grep -c '^xl/media/')
    if [ "$media" -ne 2 ]; then
      echo "w.xlsx holds $media media parts, expected 2"
      exit 1
    fi
    ;;
  xmllint)
    need xmllint
    need unzip
    for file in "$samples"/*.xlsx; do
      dir="$work/$(basename "$file" .xlsx)"
      mkdir -p "$dir"
      unzip -q "$file" -d "$dir"
      find "$dir" -type f \( -name '*.xml' -o -name '*.rels' \) -print0 | xargs -0 xmllint --noout
    done
    ;;
  soffice)
    need soffice
    need unzip
    # One run converts the whole set; a private profile keeps runs apart.
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to csv \
      --outdir "$work" "$samples"/a.xlsx "$samples"/b.xlsx "$samples"/w.xlsx "$samples"/l.xlsx \
      "$samples"/g.xlsx >/dev/null 2>&1
    check_csv "$work"
    check_formulas "$work"
    check_arrays "$work"
    # g.xlsx's filled formulas as LibreOffice computes them, at a row chunk's edge and the end.
    expect "$work/g.csv" '2048,4096,2098176,low'
    expect "$work/g.csv" '2049,4098,2100225,low'
    expect "$work/g.csv" '6000,12000,18003000,high'
    # The sheet features as LibreOffice keeps them: the table's range, the rule, the validation
    # and the notes (the thread arrives as its mirror note).
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ods \
      --outdir "$work" "$samples"/c.xlsx >/dev/null 2>&1
    unzip -p "$work/c.ods" content.xml > "$work/c.xml"
    expect_counts "$work/c.xml" '<office:annotation[ >]:2' '<table:content-validation :1' '<calcext:conditional-format :1' \
      'table:target-range-address="[^"]*A1:[^"]*B3":1'
    # The link may come as a cell property or as a text link: once at least.
    if ! grep -q 'xlink:href="https://example.com/"' "$work/c.xml"; then
      echo "c.ods lacks the link https://example.com/"
      exit 1
    fi
    # d.xlsx's auto filter as LibreOffice keeps it: its range with buttons, the two values of
    # column B, and the two rows it hides.
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ods \
      --outdir "$work" "$samples"/d.xlsx >/dev/null 2>&1
    unzip -p "$work/d.ods" content.xml > "$work/d.xml"
    expect_counts "$work/d.xml" 'table:target-range-address="[^"]*A1:[^"]*B6" table:display-filter-buttons="true":1' \
      '<table:filter-condition [^>]*table:field-number="1":1' '<table:filter-set-item table:value="\(7\|12\)"/>:2' \
      'table:visibility="filter":2'
    # w.xlsx's picture, shown twice.
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ods \
      --outdir "$work" "$samples"/w.xlsx >/dev/null 2>&1
    unzip -p "$work/w.ods" content.xml > "$work/w.xml"
    expect_counts "$work/w.xml" '<draw:image :2'
    # f.xlsx's four charts and its picture.
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ods \
      --outdir "$work" "$samples"/f.xlsx >/dev/null 2>&1
    unzip -p "$work/f.ods" content.xml > "$work/f.xml"
    expect_counts "$work/f.xml" '<draw:object :4' 'xlink:href="Pictures/:1'
    # p.xlsx's pivot table as LibreOffice rebuilds it: one pilot table over the same cells, whose
    # values equal those the file carries (LibreOffice spells its own total labels).
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ods \
      --outdir "$work" "$samples"/p.xlsx >/dev/null 2>&1
    unzip -p "$work/p.ods" content.xml > "$work/p.xml"
    expect_counts "$work/p.xml" '<table:data-pilot-table :1' 'table:target-range-address="Sheet1.E1:Sheet1.H5":1'
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to csv \
      --outdir "$work" "$samples"/p.xlsx >/dev/null 2>&1
    expect "$work/p.csv" 'West,Pens,20,,East,30,15,45'
    expect "$work/p.csv" 'East,Ink,30,,West,40,20,60'
    expect "$work/p.csv" 'West,Ink,40,,Total Result,70,35,105'
    # s.xlsx's slicers as LibreOffice shows them: their fallback shapes, the table's product
    # filter hiding the three Pens rows, and the pilot table without the West region.
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ods \
      --outdir "$work" "$samples"/s.xlsx >/dev/null 2>&1
    unzip -p "$work/s.ods" content.xml > "$work/s.xml"
    expect_counts "$work/s.xml" 'This shape represents a table slicer:1' 'This shape represents a slicer:1' \
      'table:visibility="filter":3' 'table:target-range-address="Sheet1.E1:Sheet1.H4":1'
    ;;
  ssconvert)
    need ssconvert
    for name in a b w l; do ssconvert "$samples/$name.xlsx" "$work/$name.csv" >/dev/null 2>&1; done
    check_csv "$work"
    check_formulas "$work"
    check_arrays "$work"
    ssconvert "$samples/f.xlsx" "$work/f.gnumeric" >/dev/null 2>&1
    gzip -dc "$work/f.gnumeric" > "$work/f.xml"
    expect_counts "$work/f.xml" '<gnm:SheetObjectGraph:4' '<gnm:SheetObjectImage:1'
    ;;
  openpyxl)
    if ! /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
      echo "skipped: python3-openpyxl is not installed (scripts/setup installs it)"
      exit 77
    fi
    /usr/bin/python3 "$(dirname "$0")/read_back.py" "$samples"
    ;;
  *)
    echo "unknown reader $reader"
    exit 2
    ;;
esac
echo "$reader reads the samples"
