/*
 * Implements the text worksheet functions. Each body takes its argument expressions and the call
 * context, reads the arguments through the shared argument helpers, and gives back the error of a
 * failed read before doing any text work. The work itself is mostly done by text, number-format
 * and Unicode helpers declared elsewhere, whose results are wrapped as a Value. The table at the
 * end ties each function name to its argument limits and body, and text_family hands that table
 * out. The bodies share no mutable state, so calls do not depend on one another.
 */
#include <cmath>

#include "../function_args.hpp"
#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/datetime_functions.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/functions/text.hpp"
#include "norva/engine_formula/numfmt.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula {

namespace {

using Args = std::span<const Expr>;

// A non-negative whole number as a character count; huge counts saturate.
std::uint64_t as_count(double whole) {
  // Converting a double that does not fit an unsigned 64-bit integer is undefined, so the cut is
  // at 1.8e19, just below 2^64 (about 1.845e19): 5 gives 5, 1e20 gives UINT64_MAX. A negative
  // value would be undefined too, so callers refuse it first.
  return whole >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(whole);
}

// Runs fn on the first argument's text only when that text could be read, so the callbacks need no
// error path for it. fn must return a Value.
template <class Fn>
Value with_text(Args args, const CallContext& call, Fn fn) {
  auto text = arg_text(args[0], call);
  if (!text) return Value(text.error());
  return fn(*text);
}

// The text is read before the count, so when both fail the text's error is the one returned.
// Without a second argument the count stays 1.
Value left_or_right(Args args, const CallContext& call, bool left) {
  auto text = arg_text(args[0], call);
  if (!text) return Value(text.error());
  double count = 1;
  if (args.size() > 1) {
    auto read = whole_arg(args[1], call);
    if (!read) return Value(read.error());
    count = *read;
  }
  // Zero is accepted and only a negative count is refused. This has to come before as_count, which
  // cannot take a negative number.
  if (count < 0) return Value(ErrorKind::Value);
  return Value(left ? text_left(*text, as_count(count)) : text_right(*text, as_count(count)));
}

Value left(Args args, const CallContext& call) {
  return left_or_right(args, call, true);
}
Value right(Args args, const CallContext& call) {
  return left_or_right(args, call, false);
}

Value mid(Args args, const CallContext& call) {
  auto text = arg_text(args[0], call);
  if (!text) return Value(text.error());
  auto start = whole_arg(args[1], call);
  if (!start) return Value(start.error());
  // Positions count from 1. The test stands before the count is read, so a start of 0 gives a
  // Value error even when the count is an error of another kind; replace does it the other way
  // round.
  if (*start < 1) return Value(ErrorKind::Value);
  auto count = whole_arg(args[2], call);
  if (!count) return Value(count.error());
  if (*count < 0) return Value(ErrorKind::Value);
  return Value(text_mid(*text, as_count(*start), as_count(*count)));
}

Value len(Args args, const CallContext& call) {
  return with_text(args, call, [](const std::string& text) {
    // Counts characters, not bytes: a text of one two-byte UTF-8 character has length 1.
    return Value(static_cast<double>(platform::scalar_count(text)));
  });
}

Value lower(Args args, const CallContext& call) {
  return with_text(args, call,
                   [](const std::string& text) { return capped_text(platform::to_lower(text)); });
}

Value upper(Args args, const CallContext& call) {
  // Unicode case mapping can lengthen a text, as when a full mapping turns one sharp s into two
  // letters, so the result goes through capped_text. The trim and clean bodies wrap their results
  // directly.
  return with_text(args, call,
                   [](const std::string& text) { return capped_text(platform::to_upper(text)); });
}

Value proper(Args args, const CallContext& call) {
  return with_text(args, call,
                   [](const std::string& text) { return capped_text(proper_case(text)); });
}

Value trim(Args args, const CallContext& call) {
  return with_text(args, call, [](const std::string& text) { return Value(trim_spaces(text)); });
}

Value clean(Args args, const CallContext& call) {
  return with_text(args, call, [](const std::string& text) { return Value(clean_text(text)); });
}

// The counterpart of with_text for a numeric argument. The number is clamped to an integer before
// fn sees it, and an empty result from fn becomes a Value error.
template <class Fn>
Value with_whole(const Expr& arg, const CallContext& call, Fn fn) {
  auto number = whole_arg(arg, call);
  if (!number) return Value(number.error());
  std::optional<std::string> text = fn(clamp_whole(*number));
  return text ? Value(std::move(*text)) : Value(ErrorKind::Value);
}

Value char_function(Args args, const CallContext& call) {
  return with_whole(args[0], call, char_of_code);
}

Value unichar(Args args, const CallContext& call) {
  return with_whole(args[0], call, unichar_of);
}

Value code(Args args, const CallContext& call) {
  return with_text(args, call, [](const std::string& text) {
    std::optional<std::int64_t> found = code_of_text(text);
    return found ? Value(static_cast<double>(*found)) : Value(ErrorKind::Value);
  });
}

Value unicode(Args args, const CallContext& call) {
  return with_text(args, call, [](const std::string& text) {
    // next_scalar is asked for the character at offset 0, which an empty text does not have, so
    // this test must come first.
    if (text.empty()) return Value(ErrorKind::Value);
    return Value(static_cast<double>(platform::next_scalar(text, 0).scalar));
  });
}

Value rept(Args args, const CallContext& call) {
  auto text = arg_text(args[0], call);
  if (!text) return Value(text.error());
  auto count = whole_arg(args[1], call);
  if (!count) return Value(count.error());
  if (*count < 0) return Value(ErrorKind::Value);
  double length = static_cast<double>(platform::scalar_count(*text));
  // The product is compared as doubles before any cast or allocation. With integers, 3 characters
  // times 1e19 would wrap around 64 bits and might pass the limit.
  if (length * *count > static_cast<double>(kMaxTextLength)) return Value(ErrorKind::Value);
  std::string out;
  // An empty text has length 0, so it passes the limit with whatever count is given. Setting the
  // repeats to 0 avoids a loop of, say, 1e15 rounds that append nothing.
  std::uint64_t times = text->empty() ? 0 : as_count(*count);
  out.reserve(text->size() * times);
  for (std::uint64_t i = 0; i < times; ++i)
    out += *text;
  return Value(std::move(out));
}

Value exact(Args args, const CallContext& call) {
  auto first = arg_text(args[0], call);
  if (!first) return Value(first.error());
  auto second = arg_text(args[1], call);
  if (!second) return Value(second.error());
  // Compares the strings byte for byte, so "A" and "a" differ.
  return Value::boolean(*first == *second);
}

using Finder = std::optional<std::uint64_t> (*)(std::string_view, std::string_view, std::int64_t);

// Shared body of FIND and SEARCH, which differ only in the finder passed in. A finder that returns
// nothing gives a Value error; otherwise its position is returned as a number.
Value find_with(Args args, const CallContext& call, Finder finder) {
  auto find = arg_text(args[0], call);
  if (!find) return Value(find.error());
  auto within = arg_text(args[1], call);
  if (!within) return Value(within.error());
  std::int64_t start = 1;
  if (args.size() > 2) {
    auto read = whole_arg(args[2], call);
    if (!read) return Value(read.error());
    // No range test is made here, unlike in mid: a start below 1 is left to clamp_whole and the
    // finder.
    start = clamp_whole(*read);
  }
  std::optional<std::uint64_t> found = finder(*find, *within, start);
  return found ? Value(static_cast<double>(*found)) : Value(ErrorKind::Value);
}

Value find(Args args, const CallContext& call) {
  return find_with(args, call, find_text);
}
Value search(Args args, const CallContext& call) {
  return find_with(args, call, search_text);
}

Value substitute(Args args, const CallContext& call) {
  auto text = arg_text(args[0], call);
  if (!text) return Value(text.error());
  auto old_text = arg_text(args[1], call);
  if (!old_text) return Value(old_text.error());
  auto new_text = arg_text(args[2], call);
  if (!new_text) return Value(new_text.error());
  // Stays empty when there is no fourth argument, which lets substitute_text tell that case from a
  // request for occurrence 1.
  std::optional<std::uint64_t> instance;
  if (args.size() > 3) {
    auto read = whole_arg(args[3], call);
    if (!read) return Value(read.error());
    if (*read < 1) return Value(ErrorKind::Value);
    instance = as_count(*read);
  }
  return substitute_text(*text, *old_text, *new_text, instance);
}

Value replace(Args args, const CallContext& call) {
  auto old_text = arg_text(args[0], call);
  if (!old_text) return Value(old_text.error());
  auto start = whole_arg(args[1], call);
  if (!start) return Value(start.error());
  auto count = whole_arg(args[2], call);
  if (!count) return Value(count.error());
  auto new_text = arg_text(args[3], call);
  if (!new_text) return Value(new_text.error());
  // All four arguments are read before the ranges are tested, so an error in the new text wins
  // over a bad start or count. The test must still precede the as_count calls.
  if (*start < 1 || *count < 0) return Value(ErrorKind::Value);
  return capped_text(replace_text(*old_text, as_count(*start), as_count(*count), *new_text));
}

Value concatenate(Args args, const CallContext& call) {
  TextBuilder out;
  for (const Expr& arg : args) {
    auto text = arg_text(arg, call);
    if (!text) return Value(text.error());
    // A refused append ends the call, and the text gathered so far is dropped with the builder.
    if (!out.append(*text)) return Value(ErrorKind::Value);
  }
  return std::move(out).result();
}

// Unlike concatenate, which reads one text per argument, this walks every cell of each argument.
// The first cell that cannot be turned into text ends the call with its error.
Value concat(Args args, const CallContext& call) {
  TextBuilder out;
  for (const Expr& arg : args) {
    auto array = arg_array(arg, call);
    if (!array) return Value(array.error());
    CellsIter cells = arg_cells_iter(*array);
    while (const Value* value = cells.next()) {
      auto text = value_to_text(*value);
      if (!text) return Value(text.error());
      if (!out.append(*text)) return Value(ErrorKind::Value);
    }
  }
  return std::move(out).result();
}

// Turns all values of one argument into owned strings, in order, or returns the first error met.
// textjoin uses it for the delimiters as well as for the pieces.
std::expected<std::vector<std::string>, ErrorKind> texts_of(const Expr& arg,
                                                            const CallContext& call) {
  auto values = arg_values(arg, call);
  if (!values) return std::unexpected(values.error());
  std::vector<std::string> out;
  out.reserve(values->size());
  for (const Value& value : *values) {
    auto text = value_to_text(value);
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

Value textjoin(Args args, const CallContext& call) {
  auto delimiters = texts_of(args[0], call);
  if (!delimiters) return Value(delimiters.error());
  auto ignore_empty = arg_bool(args[1], call);
  if (!ignore_empty) return Value(ignore_empty.error());
  TextBuilder out;
  std::size_t pieces = 0;
  for (const Expr& arg : args.subspan(2)) {
    auto texts = texts_of(arg, call);
    if (!texts) return Value(texts.error());
    for (const std::string& text : *texts) {
      // A skipped text leaves pieces unchanged, so it takes no delimiter and no step in the
      // delimiter cycle. With a comma, the texts a, empty, b give "a,b" when empties are ignored
      // and "a,,b" when they are not.
      if (*ignore_empty && text.empty()) continue;
      // Delimiters are used in turn, and the first piece gets none before it. With "," and ";" the
      // pieces a, b, c, d use indexes 0, 1, 0 and give "a,b;c,d". The test for an empty list also
      // guards the remainder against division by zero.
      if (pieces > 0 && !delimiters->empty() &&
          !out.append((*delimiters)[(pieces - 1) % delimiters->size()]))
        return Value(ErrorKind::Value);
      if (!out.append(text)) return Value(ErrorKind::Value);
      ++pieces;
    }
  }
  return std::move(out).result();
}

Value text_function(Args args, const CallContext& call) {
  Value value = arg_value(args[0], call);
  auto code = arg_text(args[1], call);
  if (!code) return Value(code.error());
  // The value's own error is looked at only after the format has been read, so when both are
  // errors the format's is returned.
  if (value.is_error()) return value;
  // An empty format gives empty text for numbers, booleans and text alike, before the kind of
  // value matters.
  if (code->empty()) return Value(std::string());
  auto formatted = [&](double number) {
    auto result = format_number(number, *code);
    return result ? capped_text(std::move(result->text)) : Value(result.error());
  };
  switch (value.kind()) {
    case ValueKind::Number:
      return formatted(value.number());
    case ValueKind::Empty:
      return formatted(0);
    case ValueKind::Bool:
      return Value(std::string(value.as_bool() ? "TRUE" : "FALSE"));
    case ValueKind::Text: {
      // The text-format test comes first, so "12" under such a format is handled as text. Under
      // another format it is read as the number 12 and formatted as one; text that is no number
      // comes back unchanged.
      if (is_text_format(*code)) return capped_text(format_text(value.as_text(), *code).text);
      if (std::optional<double> number = text_to_number(value.as_text())) return formatted(*number);
      return value;
    }
    default:
      return Value(ErrorKind::Value);
  }
}

Value fixed(Args args, const CallContext& call) {
  auto number = arg_number(args[0], call);
  if (!number) return Value(number.error());
  double decimals = 2;
  if (given(args, 1)) {
    auto read = whole_arg(args[1], call);
    if (!read) return Value(read.error());
    decimals = *read;
  }
  bool no_commas = false;
  if (given(args, 2)) {
    auto read = arg_bool(args[2], call);
    if (!read) return Value(read.error());
    no_commas = *read;
  }
  if (decimals > 127) return Value(ErrorKind::Value);
  // Too many decimals are refused above, but very negative ones are clamped: -1000 becomes -400.
  // The largest finite double has 309 digits before the point, so -400 already lies beyond all of
  // them, and the clamp keeps the cast within range.
  std::int64_t places = decimals < -400 ? -400 : static_cast<std::int64_t>(decimals);
  auto text = fixed_text(*number, places, no_commas);
  return text ? Value(std::move(*text)) : Value(text.error());
}

Value value_function(Args args, const CallContext& call) {
  Value value = arg_value(args[0], call);
  switch (value.kind()) {
    case ValueKind::Empty:
      return Value(0);
    case ValueKind::Number:
    case ValueKind::Error:
      return value;
    case ValueKind::Text: {
      std::optional<double> number = text_to_number(value.as_text());
      // Date and time text is tried only after the plain number reading fails.
      if (!number) number = parse_date_time_text(value.as_text());
      if (!number) return Value(ErrorKind::Value);
      // A reading that is not finite becomes a Num error, so no infinity gets out as a number.
      return std::isfinite(*number) ? Value(*number) : Value(ErrorKind::Num);
    }
    // Booleans end up here: they are refused, not turned into 1 or 0.
    default:
      return Value(ErrorKind::Value);
  }
}

// The first character of a separator argument, or `fallback` when absent; none for "".
std::expected<std::optional<char32_t>, ErrorKind> separator_arg(Args args, std::size_t index,
                                                                const CallContext& call,
                                                                char32_t fallback) {
  if (!given(args, index)) return fallback;
  auto text = arg_text(args[index], call);
  if (!text) return std::unexpected(text.error());
  if (text->empty()) return std::nullopt;
  // Only the first character counts: ".," gives ".".
  return platform::next_scalar(*text, 0).scalar;
}

Value numbervalue(Args args, const CallContext& call) {
  auto text = arg_text(args[0], call);
  if (!text) return Value(text.error());
  auto decimal = separator_arg(args, 1, call, U'.');
  if (!decimal) return Value(decimal.error());
  auto group = separator_arg(args, 2, call, U',');
  if (!group) return Value(group.error());
  // An empty separator text is treated differently for the two: an empty decimal separator falls
  // back to ".", while an empty group separator is passed on as none.
  auto number = number_value(*text, decimal->value_or(U'.'), *group);
  return number ? Value(*number) : Value(number.error());
}

// The bodies index their arguments up to the lower arity limit without checking, and test for the
// optional ones beyond it, so lowering a minimum means changing the body too. CONCAT and TEXTJOIN
// set no lifting because they walk whole arrays themselves.
constexpr FormulaFunction kFunctions[] = {
    {.name = "CONCAT", .arity = {1, 255}, .body = concat},
    {.name = "CONCATENATE", .arity = {1, 255}, .lifting = kLiftAll, .body = concatenate},
    {.name = "EXACT", .arity = {2, 2}, .lifting = kLiftAll, .body = exact},
    {.name = "FIND", .arity = {2, 3}, .lifting = kLiftAll, .body = find},
    {.name = "LEFT", .arity = {1, 2}, .lifting = kLiftAll, .body = left},
    {.name = "LEN", .arity = {1, 1}, .lifting = kLiftAll, .body = len},
    {.name = "LOWER", .arity = {1, 1}, .lifting = kLiftAll, .body = lower},
    {.name = "MID", .arity = {3, 3}, .lifting = kLiftAll, .body = mid},
    {.name = "RIGHT", .arity = {1, 2}, .lifting = kLiftAll, .body = right},
    {.name = "SUBSTITUTE", .arity = {3, 4}, .lifting = kLiftAll, .body = substitute},
    {.name = "TEXT", .arity = {2, 2}, .lifting = kLiftAll, .body = text_function},
    {.name = "TRIM", .arity = {1, 1}, .lifting = kLiftAll, .body = trim},
    {.name = "UPPER", .arity = {1, 1}, .lifting = kLiftAll, .body = upper},
    {.name = "VALUE", .arity = {1, 1}, .lifting = kLiftAll, .body = value_function},
    {.name = "SEARCH", .arity = {2, 3}, .lifting = kLiftAll, .body = search},
    {.name = "REPLACE", .arity = {4, 4}, .lifting = kLiftAll, .body = replace},
    {.name = "REPT", .arity = {2, 2}, .lifting = kLiftAll, .body = rept},
    {.name = "PROPER", .arity = {1, 1}, .lifting = kLiftAll, .body = proper},
    {.name = "CHAR", .arity = {1, 1}, .lifting = kLiftAll, .body = char_function},
    {.name = "CODE", .arity = {1, 1}, .lifting = kLiftAll, .body = code},
    {.name = "UNICODE", .arity = {1, 1}, .lifting = kLiftAll, .body = unicode},
    {.name = "UNICHAR", .arity = {1, 1}, .lifting = kLiftAll, .body = unichar},
    {.name = "CLEAN", .arity = {1, 1}, .lifting = kLiftAll, .body = clean},
    {.name = "NUMBERVALUE", .arity = {1, 3}, .lifting = kLiftAll, .body = numbervalue},
    {.name = "FIXED", .arity = {1, 3}, .lifting = kLiftAll, .body = fixed},
    {.name = "TEXTJOIN", .arity = {3, 255}, .body = textjoin},
};

}  // namespace

FunctionFamily text_family() {
  return {"text", 26, kFunctions};
}

}  // namespace norva::formula
