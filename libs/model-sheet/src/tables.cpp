#include "norva/model_sheet/tables.hpp"

#include <algorithm>

#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

const formula::StructuredRef* structured_of(const formula::Expr& node) {
  const auto* boxed = std::get_if<formula::Box<formula::StructuredRef>>(&node.node);
  return boxed ? boxed->get() : nullptr;
}

bool belongs_to(const formula::StructuredRef& ref, const TableSite& site, const FormulaSite& at) {
  if (ref.table) return platform::eq_ignore_case(*ref.table, site.table.name);
  const Table& t = site.table;
  return at.sheet == site.sheet && t.r0 <= at.row && at.row <= t.r1 && t.c0 <= at.col &&
         at.col <= t.c1;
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

std::optional<formula::Expr> rename_table_rule(const formula::Expr& node, std::string_view old_name,
                                               std::string_view new_name) {
  const formula::StructuredRef* ref = structured_of(node);
  if (!ref || !ref->table || !platform::eq_ignore_case(*ref->table, old_name)) return std::nullopt;
  formula::StructuredRef renamed = *ref;
  renamed.table = std::string(new_name);
  return formula::Expr::structured(std::move(renamed));
}

std::optional<formula::Expr> rename_table_column_rule(const formula::Expr& node,
                                                      const TableSite& table,
                                                      const FormulaSite& site,
                                                      std::string_view old_column,
                                                      std::string_view new_column) {
  const formula::StructuredRef* ref = structured_of(node);
  if (!ref || !belongs_to(*ref, table, site)) return std::nullopt;
  formula::StructuredRef renamed = *ref;
  bool changed = false;
  for (auto* column : {&renamed.first_column, &renamed.last_column}) {
    if (*column && same_lower(**column, old_column)) {
      *column = std::string(new_column);
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return formula::Expr::structured(std::move(renamed));
}

std::optional<formula::Expr> remove_table_columns_rule(
    const formula::Expr& node, const TableSite& table, const FormulaSite& site,
    const std::vector<std::string>& previous_columns, const std::vector<std::string>& removed) {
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
  if (!was_removed(*ref->first_column) && !was_removed(*ref->last_column)) return std::nullopt;
  auto from = name_position(previous_columns, *ref->first_column);
  auto to = name_position(previous_columns, *ref->last_column);
  if (!from || !to) return ref_error;
  const int step = *from <= *to ? 1 : -1;
  std::vector<std::string> left;
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(*from);; i += step) {
    const std::string& column = previous_columns[static_cast<std::size_t>(i)];
    if (!was_removed(column)) left.push_back(column);
    if (i == static_cast<std::ptrdiff_t>(*to)) break;
  }
  if (left.empty()) return ref_error;
  formula::StructuredRef shrunk = *ref;
  shrunk.first_column = left.front();
  shrunk.last_column = left.size() > 1 ? std::optional<std::string>(left.back()) : std::nullopt;
  return formula::Expr::structured(std::move(shrunk));
}

}  // namespace norva::model
