/*
 * Gathers the built-in functions of ten families, checks the combined table once and serves
 * lookups by name. The first call of builtin_index runs registry_self_check and throws on the
 * first problem, so the default registry cannot be built from an inconsistent table. Both the
 * index and FunctionRegistry hold pointers to the descriptors rather than copies, and both use
 * ASCII upper-case names as keys.
 */
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/platform/ascii.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_set>

#include <fmt/format.h>

namespace norva::formula {

namespace {

std::array<FunctionFamily, 10> families() {
  // The entries are addressed by pointer after this temporary array is gone, so a family must
  // refer to static tables and not own its functions.
  return {math_family(),  statistical_family(), financial_family(), logical_family(),
          text_family(),  info_family(),        datetime_family(),  lookup_family(),
          array_family(), lambda_family()};
}

// Built once per process after the self-check passed: every built-in by upper-case name.
const std::unordered_map<std::string, const FormulaFunction*>& builtin_index() {
  // If the initialiser throws, the static stays uninitialised and the next call runs the whole
  // check again.
  static const auto index = [] {
    std::vector<std::string> problems = registry_self_check();
    if (!problems.empty()) throw std::logic_error("function registry: " + problems.front());
    std::unordered_map<std::string, const FormulaFunction*> out;
    for (const FunctionFamily& family : families()) {
      for (const FormulaFunction& function : family.functions) {
        // emplace would silently keep the first of two equal names, which is why the self-check
        // for duplicates has to come first.
        out.emplace(std::string(function.name), &function);
      }
    }
    return out;
  }();
  return index;
}

}  // namespace

Value FormulaFunction::evaluate(std::span<const Expr> args, const CallContext& call) const {
  // A function can be listed without a body; calling it then yields the Name error.
  if (!body) return Value(ErrorKind::Name);
  return body(args, call);
}

std::optional<EvalResult> FormulaFunction::evaluate_reference(std::span<const Expr> args,
                                                              const CallContext& call) const {
  // An empty optional means that the function has no reference form, which differs from a
  // reference body that ran and returned an error.
  if (!reference_body) return std::nullopt;
  return reference_body(args, call);
}

// Collects every problem instead of stopping at the first, although builtin_index reports just the
// front one. It reads the families directly, because going through builtin_index would re-enter
// that function's own initialisation.
std::vector<std::string> registry_self_check() {
  std::vector<std::string> problems;
  std::unordered_set<std::string_view> seen;
  std::size_t total = 0;
  for (const FunctionFamily& family : families()) {
    if (family.functions.size() != family.expected_count) {
      problems.push_back(fmt::format("family {} lists {} functions instead of {}", family.name,
                                     family.functions.size(), family.expected_count));
    }
    for (const FormulaFunction& function : family.functions) {
      ++total;
      // Lookups convert the requested name to upper case, so an entry with a lower-case letter
      // could never be found in the index.
      if (platform::ascii::uppered(function.name) != function.name) {
        problems.push_back(fmt::format("{} is not in upper case", function.name));
      }
      if (!seen.insert(function.name).second) {
        problems.push_back(fmt::format("{} is listed twice", function.name));
      }
      // An absent maximum skips this test; a range such as 3 to 2 would accept no call.
      if (function.arity.max && *function.arity.max < function.arity.min) {
        problems.push_back(fmt::format("{} has an empty arity", function.name));
      }
      if (function.reference_body && !function.body) {
        problems.push_back(fmt::format("{} has a reference body but no body", function.name));
      }
    }
  }
  // A new function must be counted in both its family's expected_count and kBuiltinFunctionCount.
  if (total != kBuiltinFunctionCount) {
    problems.push_back(fmt::format("{} functions instead of {}", total, kBuiltinFunctionCount));
  }
  return problems;
}

FunctionRegistry::FunctionRegistry() {
  // Fetching the index first runs the self-check before anything is registered, and its size
  // spares rehashing.
  const auto& index = builtin_index();
  functions_.reserve(index.size());
  for (const FunctionFamily& family : families()) {
    for (const FormulaFunction& function : family.functions)
      register_function(function);
  }
}

const FunctionRegistry& builtin_functions() {
  // A function-local static: its initialisation is safe when threads race for it.
  static const FunctionRegistry registry;
  return registry;
}

void FunctionRegistry::register_function(const FormulaFunction& function) {
  // A later registration under the same name replaces the earlier one. Just the address is stored,
  // so the descriptor must outlive the registry.
  functions_.insert_or_assign(platform::ascii::uppered(function.name), &function);
}

const FormulaFunction* FunctionRegistry::get(std::string_view name) const {
  auto found = functions_.find(platform::ascii::uppered(name));
  return found == functions_.end() ? nullptr : found->second;
}

std::vector<std::string_view> FunctionRegistry::names_without_body() const {
  std::vector<std::string_view> out;
  for (const auto& [name, function] : functions_) {
    if (!function->is_built()) out.push_back(function->name);
  }
  // Sorting gives a stable result, since the map's iteration order is unspecified.
  std::sort(out.begin(), out.end());
  return out;
}

const FormulaFunction* registry_get(const FunctionRegistry& registry, std::string_view name) {
  return registry.get(name);
}

std::optional<ArrayLifting> lookup_function(std::string_view name) {
  // Consults the built-in index and not a FunctionRegistry, so functions registered later do not
  // show up here. An unknown name and a function without lifting both give an empty optional.
  const auto& index = builtin_index();
  auto found = index.find(platform::ascii::uppered(name));
  if (found == index.end() || found->second->lifting.kind == ArrayLifting::Kind::None) {
    return std::nullopt;
  }
  return found->second->lifting;
}

}  // namespace norva::formula
