/*
 * Builds new tables, picks free ids and holds the rules that adapt a formula when a table or its
 * columns are renamed or removed. A rule looks at one node and returns its replacement, or nothing
 * to leave it alone; walking the formula is up to the caller. Replacements are made from a copy of
 * the reference, so the given node never changes. The column rules also need the formula's site,
 * because a reference may leave out its table name.
 */
#include "norva/model_sheet/tables.hpp"

#include <algorithm>
#include <limits>

#include "norva/platform/unicode.hpp"

namespace norva::model {

// Columns get the ids 1, 2, 3 and so on in the order given. Nothing is checked here:
// validate_table later refuses the table unless there is one name for each column from c0 to c1.
Table new_table(std::uint32_t id, std::string name, std::uint32_t r0, std::uint32_t c0,
                std::uint32_t r1, std::uint32_t c1, const std::vector<std::string>& column_names) {
  Table table;
  table.id = id;
  table.name = std::move(name);
  table.r0 = r0;
  table.c0 = c0;
  table.r1 = r1;
  table.c1 = c1;
  std::uint32_t column_id = 0;
  for (const std::string& column : column_names)
    table.columns.push_back({++column_id, column, std::nullopt, std::nullopt});
  table.style = std::string(fallback_table_style);
  // The filter spans the whole area and starts without criteria.
  table.auto_filter = AutoFilter{r0, c0, r1, c1, {}};
  return table;
}

// Gives the largest id plus one and leaves gaps alone: 1, 2 and 5 give 6. Gaps are searched only
// when the largest possible id is in use. The result is never 0, which validate_table refuses.
std::uint32_t next_free_id(std::vector<std::uint32_t> used) {
  const std::uint32_t largest = used.empty() ? 0 : *std::ranges::max_element(used);
  if (largest < std::numeric_limits<std::uint32_t>::max()) return largest + 1;
  std::ranges::sort(used);
  std::uint32_t candidate = 1;
  // In sorted order, 1, 2, 2 and the largest id move the candidate to 2 and then 3. The second 2
  // is passed over, the largest id ends the loop, and 3 is returned.
  for (std::uint32_t id : used) {
    if (id > candidate) break;
    if (id == candidate) ++candidate;
  }
  // Four billion ids in use cannot be stored, so a free one was found.
  return candidate;
}

// Column ids need to be unique only within their own table.
std::uint32_t next_column_id(const std::vector<TableColumn>& columns) {
  std::vector<std::uint32_t> used;
  used.reserve(columns.size());
  for (const TableColumn& column : columns)
    used.push_back(column.id);
  return next_free_id(std::move(used));
}

namespace {

// Returns null for any other kind of node. The pointer leads into the node and is valid only as
// long as the node is.
const formula::StructuredRef* structured_of(const formula::Expr& node) {
  const auto* boxed = std::get_if<formula::Box<formula::StructuredRef>>(&node.node);
  return boxed ? boxed->get() : nullptr;
}

// A reference that names its table belongs by that name, wherever its formula stands. Without a
// name it belongs when the formula's cell lies within the table's area on the same sheet, edges
// included.
bool belongs_to(const formula::StructuredRef& ref, const formula::TableArea& t,
                const FormulaSite& at) {
  if (ref.table) return platform::eq_ignore_case(*ref.table, t.name);
  return at.sheet == t.sheet && t.first_row <= at.row && at.row <= t.last_row &&
         t.first_col <= at.col && at.col <= t.last_col;
}

bool same_lower(std::string_view a, std::string_view b) {
  return platform::to_lower(a) == platform::to_lower(b);
}

}  // namespace

std::optional<std::size_t> name_position(const std::vector<std::string>& names,
                                         std::string_view name) {
  const std::string wanted = platform::to_lower(name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (platform::to_lower(names[i]) == wanted) return i;
  }
  return std::nullopt;
}

// Handles the two places where a table name occurs: a bare name and the table part of a structured
// reference. A reference without a table part needs no change. A match is returned even if both
// names are equal, which formulas_naming_table relies on.
std::optional<formula::Expr> rename_table_rule(const formula::Expr& node, std::string_view old_name,
                                               std::string_view new_name) {
  if (const auto* name = std::get_if<formula::Expr::Name>(&node.node)) {
    if (!platform::eq_ignore_case(name->name, old_name)) return std::nullopt;
    return formula::Expr::name(std::string(new_name));
  }
  const formula::StructuredRef* ref = structured_of(node);
  if (!ref || !ref->table || !platform::eq_ignore_case(*ref->table, old_name)) return std::nullopt;
  formula::StructuredRef renamed = *ref;
  renamed.table = std::string(new_name);
  return formula::Expr::structured(std::move(renamed));
}

std::optional<formula::Expr> rename_table_column_rule(const formula::Expr& node,
                                                      const formula::TableArea& table,
                                                      const FormulaSite& site,
                                                      std::string_view old_column,
                                                      std::string_view new_column) {
  const formula::StructuredRef* ref = structured_of(node);
  if (!ref || !belongs_to(*ref, table, site)) return std::nullopt;
  formula::StructuredRef renamed = *ref;
  bool changed = false;
  // Either end may match, or both. An end that is absent, as the last one is for a single column,
  // is skipped.
  for (auto* column : {&renamed.first_column, &renamed.last_column}) {
    if (*column && same_lower(**column, old_column)) {
      *column = std::string(new_column);
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return formula::Expr::structured(std::move(renamed));
}

// For columns A, B, C and D, the range A to C becomes A to B when C is removed, and the single
// column C when A and B are. A reference with no column left becomes a reference error.
std::optional<formula::Expr> remove_table_columns_rule(const formula::Expr& node,
                                                       const formula::TableArea& table,
                                                       const FormulaSite& site,
                                                       const std::vector<std::string>& removed) {
  const std::vector<std::string>& previous_columns = table.columns;
  const formula::StructuredRef* ref = structured_of(node);
  if (!ref || !ref->first_column || !belongs_to(*ref, table, site)) return std::nullopt;
  auto was_removed = [&](std::string_view column) {
    return name_position(removed, column).has_value();
  };
  const formula::Expr ref_error = formula::Expr::error(formula::ErrorKind::Ref);
  if (!ref->last_column) {
    if (was_removed(*ref->first_column)) return ref_error;
    return std::nullopt;
  }
  // If only columns between the ends are removed, the ends still describe the range and the text
  // can stay.
  if (!was_removed(*ref->first_column) && !was_removed(*ref->last_column)) return std::nullopt;
  auto from = name_position(previous_columns, *ref->first_column);
  auto to = name_position(previous_columns, *ref->last_column);
  if (!from || !to) return ref_error;
  // A range may be written backwards, and walking from its first to its last column keeps that
  // direction: D to A without D becomes C to A.
  const int step = *from <= *to ? 1 : -1;
  std::vector<std::string> left;
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(*from);; i += step) {
    const std::string& column = previous_columns[static_cast<std::size_t>(i)];
    if (!was_removed(column)) left.push_back(column);
    // Tested before the step, so the last column is included and the index never leaves the list.
    if (i == static_cast<std::ptrdiff_t>(*to)) break;
  }
  if (left.empty()) return ref_error;
  formula::StructuredRef shrunk = *ref;
  shrunk.first_column = left.front();
  shrunk.last_column = left.size() > 1 ? std::optional<std::string>(left.back()) : std::nullopt;
  return formula::Expr::structured(std::move(shrunk));
}

}  // namespace norva::model
