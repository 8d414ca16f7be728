/*
 * Parses the bracketed part of table references such as [[#Headers],[Qty]:[Price]] into a
 * StructuredRef and later resolves that to a rectangle of cells. parse_structured_body strips the
 * outer brackets, parse_body picks the form from the first character, and split_segments breaks up
 * nested brackets. The items are then checked and put in a fixed order. resolve_structured_ref
 * takes columns and rows separately, using the table's header and totals flags and, for the
 * current row, the formula's cell. The remaining functions find tables, copy references with small
 * changes and build rules for renames.
 */
#include "norva/engine_formula/structured.hpp"

#include <algorithm>

#include "chars.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

namespace {

// The order must match TableItem, because parse_item_name casts the position in this list to the
// enum.
constexpr std::string_view kItemNames[] = {"#all", "#headers", "#data", "#totals", "#this row"};

std::unexpected<ParseError> invalid(std::string_view detail, std::size_t position) {
  std::string message = "invalid structured reference: ";
  message.append(detail);
  return std::unexpected(ParseError{std::move(message), position});
}

// A column name with the quote rule applied: a quote makes the next character literal; a quote
// at the very end is dropped.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      if (++i == text.size()) break;
    }
    out.push_back(text[i]);
  }
  return out;
}

// One bracketed piece, or a colon between two pieces. The text has its quotes already removed, so
// item records whether the "#" was written bare: ['#x] is a column named #x, not an item.
struct Segment {
  bool range_marker = false;
  bool item = false;  // written with a leading "#"
  std::string text;
};

constexpr std::string_view kUnbalanced = "unbalanced brackets";

// Splits [#Headers],[Qty]:[Price] into four segments, the colon being one of them. Commas and
// spaces between brackets are dropped, and any other character there is an error.
std::expected<std::vector<Segment>, std::string_view> split_segments(std::string_view text) {
  std::vector<Segment> segments;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ':') {
      segments.push_back(Segment{true, false, {}});
      ++i;
      continue;
    }
    if (c == ',') {
      ++i;
      continue;
    }
    if (c != '[') {
      const auto step = platform::next_scalar(text, i);
      if (!chars::is_space(step.scalar)) return std::unexpected(kUnbalanced);
      i += step.length;
      continue;
    }
    Segment segment;
    // Must look at the raw text before quotes are removed. The "#" itself stays in the segment's
    // text, where parse_item_name needs it.
    segment.item = i + 1 < text.size() && text[i + 1] == '#';
    ++i;
    bool closed = false;
    while (i < text.size()) {
      const char d = text[i];
      // A quoted character is taken before the bracket tests below, so [a']b] gives the name a]b.
      // A quote with nothing after it cannot be completed.
      if (d == '\'') {
        if (i + 1 == text.size()) return std::unexpected(kUnbalanced);
        segment.text.push_back(text[i + 1]);
        i += 2;
        continue;
      }
      // Inside a segment an opening bracket is valid only when quoted.
      if (d == '[') return std::unexpected(kUnbalanced);
      ++i;
      if (d == ']') {
        closed = true;
        break;
      }
      segment.text.push_back(d);
    }
    if (!closed) return std::unexpected(kUnbalanced);
    segments.push_back(std::move(segment));
  }
  return segments;
}

// The column list: [A] or [A]:[B].
std::expected<void, std::string_view> read_columns(const std::vector<const Segment*>& columns,
                                                   StructuredRef& ref) {
  if (columns.empty()) return {};
  const bool one = columns.size() == 1 && !columns[0]->range_marker;
  const bool range = columns.size() == 3 && !columns[0]->range_marker && columns[1]->range_marker &&
                     !columns[2]->range_marker;
  if (!one && !range) return std::unexpected("bad column");
  ref.first_column = columns[0]->text;
  if (range) ref.last_column = columns[2]->text;
  return {};
}

// Gives equal selections one form: Totals, Headers, Totals becomes Headers, Totals. All sorts
// first, so testing the front is enough, and it replaces the other items because it already covers
// them.
void normalise_items(StructuredRef& ref) {
  std::sort(ref.items.begin(), ref.items.end());
  ref.items.erase(std::unique(ref.items.begin(), ref.items.end()), ref.items.end());
  if (!ref.items.empty() && ref.items.front() == TableItem::All) ref.items = {TableItem::All};
}

std::expected<void, std::string_view> parse_body(std::string_view inner, StructuredRef& ref) {
  const std::string_view trimmed = chars::trim(inner);
  // Empty brackets set neither item nor column, which resolves to the data rows across the full
  // table width.
  if (trimmed.empty()) return {};
  if (trimmed.front() == '#') {
    const auto item = parse_item_name(trimmed);
    if (!item) return std::unexpected("unknown item");
    ref.items.push_back(*item);
    return {};
  }
  // The @ forms are short for the current row: @ alone, @Qty, or @[Qty]:[Price].
  if (trimmed.front() == '@') {
    ref.items.push_back(TableItem::ThisRow);
    const std::string_view rest = chars::trim(trimmed.substr(1));
    if (rest.empty()) return {};
    if (rest.front() != '[') {
      ref.first_column = unescape(rest);
      return {};
    }
    auto segments = split_segments(rest);
    if (!segments) return std::unexpected(segments.error());
    // These pointers refer into segments, which must stay alive and unchanged until read_columns
    // has copied the names.
    std::vector<const Segment*> columns;
    for (const Segment& segment : *segments) {
      // The row is already fixed by the @, so only columns may follow.
      if (segment.item) return std::unexpected("bad column");
      columns.push_back(&segment);
    }
    return read_columns(columns, ref);
  }
  if (trimmed.front() == '[') {
    auto segments = split_segments(trimmed);
    if (!segments) return std::unexpected(segments.error());
    std::vector<const Segment*> columns;
    for (const Segment& segment : *segments) {
      if (segment.item) {
        // Colons count as columns here, so [#Headers]:[#Data] fails at its second item.
        if (!columns.empty()) return std::unexpected("items must come before columns");
        const auto item = parse_item_name(segment.text);
        if (!item) return std::unexpected("unknown item");
        ref.items.push_back(*item);
      } else {
        columns.push_back(&segment);
      }
    }
    return read_columns(columns, ref);
  }
  // Takes inner rather than trimmed, so spaces around a plain column name are kept as part of it.
  ref.first_column = unescape(inner);
  return {};
}

}  // namespace

// Ignores letter case and treats a run of spaces as one, with outer spaces dropped: "  #this   ROW
// " matches #this row. A space is held back until another character follows, which is how trailing
// ones disappear.
std::optional<TableItem> parse_item_name(std::string_view text) {
  std::string collapsed;
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto step = platform::next_scalar(text, i);
    if (chars::is_space(step.scalar)) {
      pending_space = !collapsed.empty();
    } else {
      if (pending_space) collapsed.push_back(' ');
      pending_space = false;
      collapsed.append(text.substr(i, step.length));
    }
    i += step.length;
  }
  for (std::size_t code = 0; code < std::size(kItemNames); ++code) {
    if (platform::ascii::iequals(collapsed, kItemNames[code])) return static_cast<TableItem>(code);
  }
  return std::nullopt;
}

std::expected<StructuredRef, ParseError> parse_structured_body(
    std::optional<std::string_view> table, std::string_view bracketed, std::size_t position) {
  // The length test refuses a lone bracket and keeps size() - 2 from wrapping below.
  if (bracketed.size() < 2 || bracketed.front() != '[' || bracketed.back() != ']') {
    return invalid("expected `[...]`", position);
  }
  StructuredRef ref;
  if (table) ref.table = std::string(*table);
  if (auto body = parse_body(bracketed.substr(1, bracketed.size() - 2), ref); !body) {
    return invalid(body.error(), position);
  }
  // Has to run before normalise_items, which would reduce #All with #This Row to #All and merge a
  // repeated #This Row, hiding both from this check.
  if (has_this_row(ref) && ref.items.size() > 1) {
    return invalid("#This Row cannot be combined", position);
  }
  normalise_items(ref);
  return ref;
}

bool has_this_row(const StructuredRef& ref) {
  return std::find(ref.items.begin(), ref.items.end(), TableItem::ThisRow) != ref.items.end();
}

// Clears only explicit_this_row. resolve_structured_ref does not read that flag, so the copy
// resolves to the same cells.
StructuredRef own_reference(const StructuredRef& ref) {
  StructuredRef copy = ref;
  copy.explicit_this_row = false;
  return copy;
}

// Fills in the table name only when the reference has none; a name already present wins over the
// argument.
StructuredRef file_form_reference(const StructuredRef& ref, std::optional<std::string_view> table) {
  StructuredRef copy = ref;
  if (!copy.table && table) copy.table = std::string(*table);
  copy.explicit_this_row = true;
  return copy;
}

// The column is taken literally, without the quote rule. With no items set, the reference covers
// that column's data rows.
StructuredRef column_reference(std::optional<std::string_view> table, std::string_view column) {
  StructuredRef ref;
  if (table) ref.table = std::string(*table);
  ref.first_column = std::string(column);
  return ref;
}

// Does not look at ref.table: the caller must pass the table that the reference means. An unknown
// column or a missing header, totals or data part gives Ref, and a current row outside the data
// gives Value.
std::expected<SheetRect, ErrorKind> resolve_structured_ref(const TableArea& table,
                                                           const StructuredRef& ref,
                                                           const CellRef& formula_cell) {
  // Starts with the full table width; the zero rows are placeholders that the rows helper below
  // fills in.
  SheetRect area{table.sheet, 0, table.first_col, 0, table.last_col};
  if (ref.first_column) {
    const auto position = [&](const std::string& name) -> std::optional<std::uint32_t> {
      // Names compare without regard to case, and the first matching column wins.
      const std::string wanted = platform::to_lower(name);
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (platform::to_lower(table.columns[i]) == wanted) {
          return table.first_col + static_cast<std::uint32_t>(i);
        }
      }
      return std::nullopt;
    };
    const auto first = position(*ref.first_column);
    if (!first) return std::unexpected(ErrorKind::Ref);
    auto last = first;
    if (ref.last_column) {
      last = position(*ref.last_column);
      if (!last) return std::unexpected(ErrorKind::Ref);
    }
    // The ends may be written in either order: [Price]:[Qty] selects the same columns as
    // [Qty]:[Price].
    area.c0 = std::min(*first, *last);
    area.c1 = std::max(*first, *last);
  }
  // Data rows in 64 bits, so a table of header and totals rows only has an empty range.
  const std::int64_t data_first = std::int64_t{table.first_row} + (table.header_row ? 1 : 0);
  // With rows 4 to 5, a header and a totals row, data runs from 5 to 4, so has_data is false.
  const std::int64_t data_last = std::int64_t{table.last_row} - (table.totals_row ? 1 : 0);
  const bool has_data = data_first <= data_last;
  const auto rows = [&](std::int64_t r0, std::int64_t r1) -> std::expected<SheetRect, ErrorKind> {
    area.r0 = static_cast<std::uint32_t>(r0);
    area.r1 = static_cast<std::uint32_t>(r1);
    return area;
  };
  // The header and totals rows are not data, so a formula standing in one of them gets the error
  // too.
  if (has_this_row(ref)) {
    const std::int64_t row = formula_cell.row;
    if (formula_cell.sheet != table.sheet || !has_data || row < data_first || row > data_last) {
      return std::unexpected(ErrorKind::Value);
    }
    return rows(row, row);
  }
  const auto has = [&](TableItem item) {
    return std::find(ref.items.begin(), ref.items.end(), item) != ref.items.end();
  };
  if (has(TableItem::All)) return rows(table.first_row, table.last_row);
  const bool headers = has(TableItem::Headers);
  const bool totals = has(TableItem::Totals);
  // Data is the default when no item was written.
  const bool data = has(TableItem::Data) || ref.items.empty();
  const auto ref_error = std::unexpected(ErrorKind::Ref);
  // Headers and totals without data would be two separate rows, which one rectangle cannot
  // describe. With data the answer is the whole table, even when no data row lies between them.
  if (headers && totals) {
    if (!data || !table.header_row || !table.totals_row) return ref_error;
    return rows(table.first_row, table.last_row);
  }
  if (headers) {
    if (!table.header_row) return ref_error;
    if (!data) return rows(table.first_row, table.first_row);
    // With a header row present, this holds exactly when the table has no data rows.
    if (data_last <= std::int64_t{table.first_row}) return ref_error;
    return rows(table.first_row, data_last);
  }
  if (totals) {
    if (!table.totals_row) return ref_error;
    if (!data) return rows(table.last_row, table.last_row);
    if (!has_data) return ref_error;
    return rows(data_first, table.last_row);
  }
  if (!has_data) return ref_error;
  return rows(data_first, data_last);
}

// The pointer refers into the given vector and is valid only while that vector is unchanged; null
// means no table matched.
const TableArea* find_table(const std::vector<TableArea>& tables, std::string_view name) {
  const std::string wanted = platform::to_lower(name);
  for (const TableArea& table : tables) {
    if (platform::to_lower(table.name) == wanted) return &table;
  }
  return nullptr;
}

// A written table name decides alone, wherever the formula stands. Without one, the formula's cell
// must lie in the table, header and totals rows included.
bool ref_inside_area(const TableArea& table, const StructuredRef& ref,
                     const CellRef& formula_cell) {
  if (ref.table) return platform::eq_ignore_case(*ref.table, table.name);
  return formula_cell.sheet == table.sheet && formula_cell.row >= table.first_row &&
         formula_cell.row <= table.last_row && formula_cell.col >= table.first_col &&
         formula_cell.col <= table.last_col;
}

NamePair new_name_pair(std::string_view old_name, std::string_view new_name) {
  return NamePair{std::string(old_name), std::string(new_name)};
}

// The old name is lowered once here for comparing without case; the new name keeps its spelling
// because it is what gets written.
ColumnRenameRule table_column_rename_rule(const TableArea& table, std::string_view old_column,
                                          std::string_view new_column) {
  return ColumnRenameRule{table, platform::to_lower(old_column), std::string(new_column)};
}

// Keeps the given order and any duplicates, so positions in columns_lower match those in columns.
ColumnListRule table_columns_rule(const TableArea& table, const std::vector<std::string>& columns) {
  ColumnListRule rule{table, {}};
  rule.columns_lower.reserve(columns.size());
  for (const std::string& column : columns)
    rule.columns_lower.push_back(platform::to_lower(column));
  return rule;
}

bool text_eq_ignore_case(std::string_view a, std::string_view b) {
  return platform::eq_ignore_case(a, b);
}

}  // namespace norva::formula
