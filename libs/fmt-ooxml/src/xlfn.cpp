/*
 * Converts formulas between the names a user sees and the prefixed names stored in parts, and
 * checks whether a validation's formulas point at another sheet. Adding and stripping prefixes
 * work on the formula text: a shared walker splits it into names and other pieces, and passes them
 * on in order so that the output is rebuilt without reformatting. Quoted strings and quoted sheet
 * names pass through whole, so words inside them are not changed. The operator rewrite works on a
 * parsed expression instead and builds a new tree.
 */
#include "norva/fmt_ooxml/xlfn.hpp"

#include <algorithm>
#include <array>

#include "norva/engine_formula/parser.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::ooxml {
namespace {

// Functions that parts store with "_xlfn."; SORT and FILTER take "_xlfn._xlws." instead.
constexpr std::array<std::string_view, 58> kPrefixedFunctions = {
    "AGGREGATE",      "BYCOL",          "BYROW",          "CEILING.MATH",    "CHOOSECOLS",
    "CHOOSEROWS",     "CONCAT",         "COVARIANCE.P",   "COVARIANCE.S",    "DAYS",
    "DROP",           "EXPAND",         "FLOOR.MATH",     "FORECAST.LINEAR", "HSTACK",
    "IFNA",           "IFS",            "ISOMITTED",      "ISOWEEKNUM",      "LAMBDA",
    "LET",            "MAKEARRAY",      "MAP",            "MAXIFS",          "MINIFS",
    "MODE.SNGL",      "MUNIT",          "NUMBERVALUE",    "PERCENTILE.EXC",  "PERCENTILE.INC",
    "PERCENTRANK.INC", "QUARTILE.EXC",  "QUARTILE.INC",   "RANDARRAY",       "RANK.AVG",
    "RANK.EQ",        "REDUCE",         "SCAN",           "SEQUENCE",        "SORTBY",
    "STDEV.P",        "STDEV.S",        "SWITCH",         "TAKE",            "TEXTJOIN",
    "TOCOL",          "TOROW",          "UNICHAR",        "UNICODE",         "UNIQUE",
    "VAR.P",          "VAR.S",          "VSTACK",         "WRAPCOLS",        "WRAPROWS",
    "XLOOKUP",        "XMATCH",         "XOR"};

// The length of the name-character run at `pos` (ASCII letters and digits, ".", "_", "\" and
// alphabetic or numeric characters of any script).
std::size_t name_run(std::string_view text, std::size_t pos) {
  // Returns 0 when the character at the position cannot belong to a name, which the walker uses to
  // copy that character as it is.
  std::size_t end = pos;
  while (end < text.size()) {
    const char c = text[end];
    if (platform::ascii::is_letter(c) || platform::ascii::is_digit(c) || c == '.' || c == '_' ||
        c == '\\') {
      ++end;
      continue;
    }
    // Other ASCII characters, such as operators, brackets and spaces, end the run. Beyond ASCII
    // the whole character is decoded and skipped by its full length.
    if (static_cast<unsigned char>(c) < 0x80) break;
    const platform::Utf8Step step = platform::next_scalar(text, end);
    if (!platform::is_alphabetic(step.scalar) && !platform::is_numeric(step.scalar)) break;
    end += step.length;
  }
  return end - pos;
}

// Whether the run at `pos` starts with a letter of any script, "_" or "\".
bool starts_name(std::string_view text, std::size_t pos) {
  // Reads the character directly, so the position must lie inside the text. Runs starting with a
  // digit or a dot, such as "1.5" or "2E3", are not names.
  const char c = text[pos];
  if (platform::ascii::is_letter(c) || c == '_' || c == '\\') return true;
  if (static_cast<unsigned char>(c) < 0x80) return false;
  return platform::is_alphabetic(platform::next_scalar(text, pos).scalar);
}

// The end of the quoted run starting at `pos`: past its closing quote, or the text's end.
std::size_t quoted_run_end(std::string_view text, std::size_t pos) {
  const char quote = text[pos];
  std::size_t idx = pos + 1;
  while (idx < text.size()) {
    if (text[idx] == quote) {
      // A doubled quote is a quote character within the content, so the run goes on: "a""b" is one
      // run of six characters.
      if (idx + 1 < text.size() && text[idx + 1] == quote) {
        idx += 2;
        continue;
      }
      return idx + 1;
    }
    ++idx;
  }
  return text.size();
}

// Walks the formula's runs: `on_name(run, followed_by_paren)` for names, `copy(piece)` for the
// rest, in order.
template <class OnName, class Copy>
void walk_runs(std::string_view text, OnName&& on_name, Copy&& copy) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    // Double quotes enclose strings and single quotes enclose sheet names; both follow the same
    // doubling rule.
    if (c == '"' || c == '\'') {
      const std::size_t end = quoted_run_end(text, pos);
      copy(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    const std::size_t length = name_run(text, pos);
    if (length == 0) {
      // Copies a single byte and moves on. The bytes of a longer character follow in later passes,
      // so it arrives intact.
      copy(text.substr(pos, 1));
      ++pos;
      continue;
    }
    const std::string_view run = text.substr(pos, length);
    pos += length;
    if (starts_name(run, 0)) {
      // The parenthesis must follow at once; a name with a space before "(" is reported as not
      // being a call.
      on_name(run, pos < text.size() && text[pos] == '(');
    } else {
      copy(run);
    }
  }
}

// Declared early because rewrite_all and this function call each other.
formula::Expr rewrite_operators(const formula::Expr& expr);

std::vector<formula::Expr> rewrite_all(const std::vector<formula::Expr>& items) {
  std::vector<formula::Expr> out;
  out.reserve(items.size());
  for (const formula::Expr& item : items) out.push_back(rewrite_operators(item));
  return out;
}

// Recursion is bounded by the parser's tree depth.
formula::Expr rewrite_operators(const formula::Expr& expr) {
  using formula::Expr;
  if (const auto* unary = std::get_if<Expr::Unary>(&expr.node)) {
    // The operand is rewritten before it is wrapped, so nested operators are converted as well:
    // @A1 becomes _xlfn.SINGLE(A1), and A1# becomes _xlfn.ANCHORARRAY(A1).
    Expr operand = rewrite_operators(*unary->operand);
    if (unary->op == formula::UnaryOp::ImplicitIntersection) {
      return Expr::call("_xlfn.SINGLE", {std::move(operand)});
    }
    if (unary->op == formula::UnaryOp::Spill) {
      return Expr::call("_xlfn.ANCHORARRAY", {std::move(operand)});
    }
    return Expr::unary(unary->op, std::move(operand));
  }
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node)) {
    return Expr::binary(binary->op, rewrite_operators(*binary->left), rewrite_operators(*binary->right));
  }
  if (const auto* call = std::get_if<Expr::Call>(&expr.node)) {
    // The function's name is kept and its arguments are rewritten in order.
    return Expr::call(call->name, rewrite_all(call->args));
  }
  return expr;
}

}  // namespace

// XLOOKUP( becomes _xlfn.XLOOKUP( and SORT( becomes _xlfn._xlws.SORT(. A name that already has a
// prefix forms one run with it, as "_" and "." are name characters, and so matches nothing and is
// not prefixed twice.
std::string add_xlfn_prefixes(std::string_view formula) {
  std::string out;
  out.reserve(formula.size() + 16);
  walk_runs(
      formula,
      [&](std::string_view run, bool call) {
        // Without a call, a listed word such as DAYS may be a defined name, so it stays unchanged.
        if (call) {
          const bool listed = std::any_of(
              kPrefixedFunctions.begin(), kPrefixedFunctions.end(),
              [&](std::string_view name) { return platform::ascii::iequals(name, run); });
          if (listed) {
            out.append("_xlfn.");
          } else if (platform::ascii::iequals(run, "SORT") ||
                     platform::ascii::iequals(run, "FILTER")) {
            out.append("_xlfn._xlws.");
          }
        }
        // The run is appended as written; the comparison ignores ASCII case but does not alter it.
        out.append(run);
      },
      [&](std::string_view piece) { out.append(piece); });
  return out;
}

CowText strip_xlfn_prefixes(std::string_view formula) {
  // The prefixes all start with an underscore, so a formula without one needs no walk.
  if (formula.find('_') == std::string_view::npos) return CowText::borrowed(formula);
  std::string out;
  out.reserve(formula.size());
  walk_runs(
      formula,
      [&](std::string_view run, bool) {
        // Stacked prefixes come off one by one: "_xlfn._xlws.SORT" shrinks from 16 to 10 to 4
        // characters. Requiring more than 6 leaves a bare "_xlfn." alone instead of producing an
        // empty name. Names without a parenthesis are stripped too, which covers "_xlpm."
        // parameters.
        while (run.size() > 6 && (platform::ascii::iequals(run.substr(0, 6), "_xlfn.") ||
                                  platform::ascii::iequals(run.substr(0, 6), "_xlws.") ||
                                  platform::ascii::iequals(run.substr(0, 6), "_xlpm."))) {
          run.remove_prefix(6);
        }
        out.append(run);
      },
      [&](std::string_view piece) { out.append(piece); });
  // An underscore may belong to an ordinary name. If nothing was stripped, the input itself is
  // returned as a view, which must not outlive the caller's text.
  if (out == formula) return CowText::borrowed(formula);
  return CowText::owned(std::move(out));
}

formula::Expr array_operators_as_functions(const formula::Expr& expr) { return rewrite_operators(expr); }

// Stops at the first reference to another sheet. A reference without a sheet counts as local.
bool validation_refers_to_other_sheet(const formula::Engine& engine, formula::SheetId sheet,
                                      const model::DataValidation& validation) {
  const std::string own = engine.sheet_name(sheet).value_or(std::string());
  model::ValidationKind kind = validation.kind;
  for (const std::string* text : model::rule_formula_list(kind)) {
    auto parsed = formula::parse_formula("=" + *text);
    // A formula that does not parse contributes no references, and the remaining formulas are
    // still checked.
    if (!parsed) continue;
    for (const formula::RangeRef* ref : formula::formula_references(*parsed)) {
      // Naming the validation's own sheet is not a foreign reference; the names are compared
      // without ASCII case.
      if (ref->sheet && !platform::ascii::iequals(*ref->sheet, own)) return true;
    }
  }
  return false;
}

}  // namespace norva::ooxml
