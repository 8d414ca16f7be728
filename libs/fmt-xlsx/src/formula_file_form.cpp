/*
 * Turns formulas into the form stored in a workbook file and writes the metadata part for dynamic
 * array cells. Cell formulas arrive as trees and come back as a new tree, or as none when nothing
 * needs converting; defined names and rule formulas arrive and return as text. Scans over the tree
 * decide first whether a rewrite is needed. Names bound by LET and LAMBDA are prefixed in a
 * recursive walk that shares one scope stack, which starts empty for a formula and shrinks again
 * as calls are left.
 */
#include "norva/xlsx/formula_file_form.hpp"

#include <algorithm>

#include "norva/engine_formula/parser.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/xlsx/formulas.hpp"
#include "norva/xlsx/namespaces.hpp"

namespace norva::xlsx {

namespace {

using formula::Expr;

// Goes in front of a bound parameter both where it is declared and where it is used or called: x
// is written as _xlpm.x.
constexpr std::string_view kParameterPrefix = "_xlpm.";

// The size test must come first because std::equal with three iterators reads b as far as a goes.
// Folding covers A to Z alone by setting bit 0x20 ('A' 0x41 becomes 0x61); other bytes, such as
// those of accented UTF-8 letters, must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
           return lower(x) == lower(y);
         });
}

// Looks through operators and call arguments, not into array constants (the parser bounds the
// depth of every tree).
template <class Test>
bool any_node(const Expr& expr, const Test& test) {
  // The node itself is tested before its children, so a match at the root counts, and the walk
  // stops at the first match.
  if (test(expr)) return true;
  if (const auto* call = std::get_if<Expr::Call>(&expr.node)) {
    return std::any_of(call->args.begin(), call->args.end(),
                       [&](const Expr& arg) { return any_node(arg, test); });
  }
  if (const auto* unary = std::get_if<Expr::Unary>(&expr.node)) return any_node(*unary->operand, test);
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node)) {
    return any_node(*binary->left, test) || any_node(*binary->right, test);
  }
  return false;
}

// The pointer refers into expr, so it is valid only while that tree lives. Null means the node is
// something other than a bare name.
const std::string* plain_name(const Expr& expr) {
  const auto* name = std::get_if<Expr::Name>(&expr.node);
  return name ? &name->name : nullptr;
}

std::string prefixed(std::string_view name) { return std::string(kParameterPrefix).append(name); }

}  // namespace

bool contains_let_or_lambda(const Expr& expr) {
  return any_node(expr, [](const Expr& node) {
    const auto* call = std::get_if<Expr::Call>(&node.node);
    return call && (call->name == "LET" || call->name == "LAMBDA");
  });
}

bool contains_intersection_or_spill(const Expr& expr) {
  return any_node(expr, [](const Expr& node) {
    const auto* unary = std::get_if<Expr::Unary>(&node.node);
    return unary && (unary->op == formula::UnaryOp::ImplicitIntersection ||
                     unary->op == formula::UnaryOp::Spill);
  });
}

// The scope holds the names bound by the calls around expr, without prefix and innermost last. It
// grows while a LET or LAMBDA is walked and is back at its entry size on return, so one vector
// serves the whole recursion. LET(x,2,x+y) becomes LET(_xlpm.x,2,_xlpm.x+y): y is bound nowhere
// and keeps its text.
Expr prefix_lambda_parameters(const Expr& expr, std::vector<std::string>& scope) {
  const auto bound = [&](std::string_view name) {
    return std::find_if(scope.rbegin(), scope.rend(),
                        [&](const std::string& entry) { return ascii_iequal(entry, name); });
  };
  if (const std::string* name = plain_name(expr)) {
    // The prefix is put on the spelling used at this place, not on that of the binding: with x in
    // scope, X becomes _xlpm.X.
    return bound(*name) != scope.rend() ? Expr::name(prefixed(*name)) : expr;
  }
  if (const auto* call = std::get_if<Expr::Call>(&expr.node)) {
    const std::size_t kept = scope.size();
    std::vector<Expr> args;
    args.reserve(call->args.size());
    const std::size_t count = call->args.size();
    // With fewer than three arguments there is no full set of name, value and body, so such a LET
    // is treated as an ordinary call below.
    if (call->name == "LET" && count > 2) {
      for (std::size_t index = 0; index < count; ++index) {
        const Expr& arg = call->args[index];
        const std::string* name = plain_name(arg);
        // Names sit at even positions, but the last argument is the body even when its position is
        // even: in LET(x,1,x) index 2 fails index + 1 < count and is walked as an expression. An
        // even position holding anything but a bare name binds nothing.
        if (index % 2 == 0 && index + 1 < count && name) {
          scope.push_back(*name);
          args.push_back(Expr::name(prefixed(*name)));
        } else {
          args.push_back(prefix_lambda_parameters(arg, scope));
        }
      }
      // The bindings end with the call. Without this, the last x in SUM(LET(x,1,x),x) would be
      // prefixed too.
      scope.resize(kept);
      return Expr::call(call->name, std::move(args));
    }
    if (call->name == "LAMBDA" && count > 0) {
      // All arguments but the last are parameters, so LAMBDA(5) skips this loop and has just a
      // body. The parameters must be in scope before the body is walked, or their uses there would
      // stay unprefixed.
      for (std::size_t index = 0; index + 1 < count; ++index) {
        const Expr& arg = call->args[index];
        if (const std::string* name = plain_name(arg)) {
          scope.push_back(*name);
          args.push_back(Expr::name(prefixed(*name)));
        } else {
          args.push_back(arg);
        }
      }
      args.push_back(prefix_lambda_parameters(call->args.back(), scope));
      scope.resize(kept);
      return Expr::call(call->name, std::move(args));
    }
    // The bound text is taken before the arguments are walked: a LET or LAMBDA among them grows
    // the scope, which may move its entries.
    const auto function = bound(call->name);
    // Calling a bound name is a use of the parameter: in LET(f,LAMBDA(x,x+1),f(2)) the last callee
    // becomes _xlpm.f. The text comes from the scope entry, so here the spelling of the binding
    // wins.
    std::string callee = function != scope.rend() ? prefixed(*function) : call->name;
    for (const Expr& arg : call->args) args.push_back(prefix_lambda_parameters(arg, scope));
    return Expr::call(std::move(callee), std::move(args));
  }
  if (const auto* unary = std::get_if<Expr::Unary>(&expr.node)) {
    return Expr::unary(unary->op, prefix_lambda_parameters(*unary->operand, scope));
  }
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node)) {
    return Expr::binary(binary->op, prefix_lambda_parameters(*binary->left, scope),
                        prefix_lambda_parameters(*binary->right, scope));
  }
  return expr;
}

// The LET and LAMBDA branch is tested first and also converts the array operators, so a tree
// holding both kinds gets both steps. With the tests swapped, such a tree would keep its
// parameters unprefixed.
std::optional<Expr> cell_formula_to_file(const Expr& expr) {
  if (contains_let_or_lambda(expr)) {
    std::vector<std::string> scope;
    return ooxml::array_operators_as_functions(prefix_lambda_parameters(expr, scope));
  }
  if (contains_intersection_or_spill(expr)) return ooxml::array_operators_as_functions(expr);
  return std::nullopt;
}

// Besides constructs that are rewritten for the file, this rejects the intersection operator and
// areas whose two corners are anchored differently. Such corners can pass each other when a
// formula is shifted: B$5:B7 moved up three rows is B$5:B4.
bool copies_write_as_printed(const Expr& tree) {
  return !contains_structured_reference(tree) && !any_node(tree, [](const Expr& node) {
    if (const auto* call = std::get_if<Expr::Call>(&node.node))
      return call->name == "LET" || call->name == "LAMBDA";
    if (const auto* unary = std::get_if<Expr::Unary>(&node.node))
      return unary->op == formula::UnaryOp::ImplicitIntersection ||
             unary->op == formula::UnaryOp::Spill;
    if (const auto* binary = std::get_if<Expr::Binary>(&node.node))
      return binary->op == formula::BinaryOp::Intersect;
    const auto* ref = std::get_if<formula::RangeRef>(&node.node);
    const auto* area = ref ? std::get_if<formula::Area>(&ref->range) : nullptr;
    return area && (area->start.row_absolute != area->end.row_absolute ||
                    area->start.col_absolute != area->end.col_absolute);
  });
}

// Text that does not parse, or that holds no LET, LAMBDA or table reference, comes back unchanged
// rather than reprinted, so its spacing and spelling survive.
std::string defined_name_formula_to_file(std::string_view text) {
  auto parsed = formula::parse_formula(text);
  if (!parsed) return std::string(text);
  // Both flags are taken here because *parsed may be moved from below.
  const bool lambda = contains_let_or_lambda(*parsed);
  const bool structured = contains_structured_reference(*parsed);
  if (!lambda && !structured) return std::string(text);
  Expr expr = structured ? qualify_table_refs(*parsed, std::nullopt) : std::move(*parsed);
  if (lambda) {
    std::vector<std::string> scope;
    expr = prefix_lambda_parameters(expr, scope);
  }
  return formula::formula_to_text(expr);
}

std::string rule_formula_to_file(std::string_view text) {
  // Table references are written with brackets, so text without one skips the parse. A bracket
  // alone proves nothing, since a string literal may contain one, hence the second check on the
  // tree.
  if (text.find('[') == std::string_view::npos) return ooxml::add_xlfn_prefixes(text);
  auto parsed = formula::parse_formula("=" + std::string(text));
  if (!parsed || !contains_structured_reference(*parsed)) return ooxml::add_xlfn_prefixes(text);
  // Table references are qualified on the tree and the function prefixes are added last, because
  // add_xlfn_prefixes works on text.
  return ooxml::add_xlfn_prefixes(formula::formula_to_text(qualify_table_refs(*parsed, std::nullopt)));
}

// The count attributes must agree with the number of children written, and every start_element
// needs its end_element in reverse order.
std::string write_metadata_part() {
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element(
      "metadata",
      {{"xmlns", kSpreadsheetMainNamespace},
       {"xmlns:xda", "http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray"}});
  writer.start_element("metadataTypes", {{"count", "1"}});
  writer.empty_element("metadataType", {{"name", "XLDAPR"},
                                        {"minSupportedVersion", "120000"},
                                        {"copy", "1"},
                                        {"pasteAll", "1"},
                                        {"pasteValues", "1"},
                                        {"merge", "1"},
                                        {"splitFirst", "1"},
                                        {"rowColShift", "1"},
                                        {"clearFormats", "1"},
                                        {"clearComments", "1"},
                                        {"assign", "1"},
                                        {"coerce", "1"},
                                        {"cellMeta", "1"}});
  writer.end_element("metadataTypes");
  // The name links this block to the metadataType above, so the two strings must stay equal.
  writer.start_element("futureMetadata", {{"name", "XLDAPR"}, {"count", "1"}});
  writer.start_element("bk");
  writer.start_element("extLst");
  writer.start_element("ext", {{"uri", "{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}"}});
  writer.empty_element("xda:dynamicArrayProperties", {{"fDynamic", "1"}, {"fCollapsed", "0"}});
  writer.end_element("ext");
  writer.end_element("extLst");
  writer.end_element("bk");
  writer.end_element("futureMetadata");
  writer.start_element("cellMetadata", {{"count", "1"}});
  writer.start_element("bk");
  // Here t counts metadata types from one while v counts the bk records of futureMetadata from
  // zero, so 1 and 0 both mean the first entry.
  writer.empty_element("rc", {{"t", "1"}, {"v", "0"}});
  writer.end_element("bk");
  writer.end_element("cellMetadata");
  writer.end_element("metadata");
  return ooxml::finish_xml(std::move(writer));
}

}  // namespace norva::xlsx
