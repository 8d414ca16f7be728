/*
 * Builds model errors and turns them into codes and message texts. A constexpr table, expanded
 * from a macro list, gives each kind its code, message template and payload type. The factories
 * pair a kind with a payload, and the generic ones check that pairing against the table, because
 * message() later relies on it to pick the variant alternative. Errors wrapped from the formula
 * engine take their code and text from the engine error instead.
 */
#include "norva/model_sheet/error.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace norva::model {

namespace {

// error_code_name indexes this array by enumerator value, so the macro list must keep the order of
// ErrorCode.
constexpr std::string_view kCodeNames[] = {
#define NORVA_ERROR_CODE_NAME(name) #name,
    NORVA_ERROR_CODES(NORVA_ERROR_CODE_NAME)
#undef NORVA_ERROR_CODE_NAME
};

struct KindInfo {
  ErrorCode code;
  std::string_view message;  // "{}" stands for the payload
  ErrorPayload payload;
};

// Indexed by ModelErrorKind, so FromEngine has to stay the first kind and the macro rows must
// follow in enum order.
constexpr KindInfo kKinds[] = {
    {ErrorCode::internal, "", ErrorPayload::none},  // FromEngine: the engine error decides
#define NORVA_MODEL_ERROR_INFO(kind, code, message, payload) \
  {ErrorCode::code, message, ErrorPayload::payload},
    NORVA_MODEL_ERRORS(NORVA_MODEL_ERROR_INFO)
#undef NORVA_MODEL_ERROR_INFO
};
// Catches a missing or surplus row, but two rows in swapped order would still pass.
static_assert(std::size(kKinds) == model_error_kind_count);

// A template names its payload exactly once, and only when there is one.
constexpr bool templates_match_payloads() {
  // Starts at 1 because row 0 has no template of its own.
  for (std::size_t k = 1; k < std::size(kKinds); ++k) {
    const std::string_view message = kKinds[k].message;
    const std::size_t at = message.find("{}");
    const bool one = at != std::string_view::npos && message.find("{}", at + 1) == message.npos;
    if (one != (kKinds[k].payload != ErrorPayload::none)) return false;
  }
  return true;
}
static_assert(templates_match_payloads());

const KindInfo& info(ModelErrorKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

ErrorPayload payload_of(ModelErrorKind kind) {
  return info(kind).payload;
}

}  // namespace

// Writes a number without an exponent, using the shortest digits that read back as the same
// double. Whole numbers below 2^53 go through integer formatting; other finite values are split
// into digits and exponent and laid out by hand.
std::string plain_decimal_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Below 2^53 every whole number is a double of its own, so its shortest digits are its own.
  constexpr double kWholeExact = 9007199254740992.0;
  // Zero is kept out because the integer cast would lose the sign of -0.0, which the path below
  // writes as "-0".
  if (value != 0 && std::abs(value) < kWholeExact && value == std::trunc(value)) {
    std::array<char, 24> whole;
    char* const end =
        std::to_chars(whole.data(), whole.data() + whole.size(), static_cast<std::int64_t>(value))
            .ptr;
    return std::string(whole.data(), end);
  }
  // The shortest digits that read back as the same number, laid out without an exponent: the
  // fixed form would spell out the whole binary expansion of large numbers.
  std::array<char, 32> buffer;
  // Scientific form puts exactly one digit before the point, so the exponent alone tells where the
  // point belongs: 1234.5 becomes 1.2345e+03, giving digits 12345 and exponent 3.
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::scientific);
  const std::string_view text(buffer.data(), result.ptr);
  const std::size_t e = text.find('e');
  const bool negative = text.front() == '-';
  std::array<char, 20> digits;  // at most 17 significant digits
  std::size_t count = 0;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits[count++] = c;
  }
  const std::string_view shown(digits.data(), count);
  int exponent = 0;
  // std::from_chars rejects a leading plus sign, so that one is skipped, while a minus is left for
  // it to parse.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  // The decimal point stands after `point` digits; digits run past it or zeros fill up to it.
  const long point = 1L + exponent;
  // Counts the zeros after "0." when point is not positive, and otherwise the zeros that follow
  // the digits. For 1.5e20 the digits are 15 and point is 21, so 19 zeros follow.
  const std::size_t zeros =
      point <= 0 ? static_cast<std::size_t>(-point)
                 : static_cast<std::size_t>(std::max(0L, point - static_cast<long>(count)));
  std::string out;
  out.reserve(negative + 2 + zeros + count);
  if (negative) out += '-';
  // With 2.5e-4, point is -3, so three zeros go before the digits and the result is 0.00025.
  if (point <= 0) {
    out += "0.";
    out.append(zeros, '0');
    out += shown;
  } else if (static_cast<std::size_t>(point) >= count) {
    out += shown;
    out.append(zeros, '0');
  } else {
    // The point falls inside the digits: 12345 with point 4 gives 1234.5.
    out += shown.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += shown.substr(static_cast<std::size_t>(point));
  }
  return out;
}

ModelError ModelError::from_engine(formula::EngineError error) {
  return ModelError(ModelErrorKind::FromEngine, std::move(error));
}

ModelError ModelError::unknown_sheet(formula::SheetId sheet) {
  return ModelError(ModelErrorKind::UnknownSheet, sheet);
}

ModelError ModelError::invalid_range() {
  return ModelError(ModelErrorKind::InvalidRange, std::monostate{});
}

ModelError ModelError::range_too_large(std::uint64_t limit) {
  return ModelError(ModelErrorKind::RangeTooLarge, limit);
}

ModelError ModelError::range_text_too_large(std::uint64_t bytes) {
  return ModelError(ModelErrorKind::RangeTextTooLarge, bytes);
}

ModelError ModelError::unknown_style(StyleId style) {
  return ModelError(ModelErrorKind::UnknownStyle, style);
}

ModelError ModelError::invalid_dimension(double value) {
  return ModelError(ModelErrorKind::InvalidDimension, value);
}

ModelError ModelError::pivot_overlap(CellRect rect) {
  return ModelError(ModelErrorKind::PivotOverlap, rect);
}

ModelError ModelError::plain(ModelErrorKind kind) {
  // FromEngine is refused by name because its table row says none and would otherwise pass as a
  // kind without payload.
  if (kind == ModelErrorKind::FromEngine || payload_of(kind) != ErrorPayload::none) {
    throw std::logic_error("model error variant needs a payload");
  }
  return ModelError(kind, std::monostate{});
}

ModelError ModelError::with_text(ModelErrorKind kind, std::string text) {
  // A mismatch has to stop here, since text() would later return an empty string without
  // complaint.
  if (kind == ModelErrorKind::FromEngine || payload_of(kind) != ErrorPayload::text) {
    throw std::logic_error("model error variant has no text");
  }
  return ModelError(kind, std::move(text));
}

ModelError ModelError::with_id(ModelErrorKind kind, std::uint32_t id) {
  if (kind == ModelErrorKind::FromEngine || payload_of(kind) != ErrorPayload::id) {
    throw std::logic_error("model error variant has no id");
  }
  return ModelError(kind, id);
}

// Returns 0 when the payload is not a std::uint32_t, so 0 alone does not prove that an id is
// present. message() also prints sheets and styles through this, which works only while they are
// stored as that type.
std::uint32_t ModelError::id() const {
  const auto* id = std::get_if<std::uint32_t>(&payload_);
  return id ? *id : 0;
}

const std::string& ModelError::text() const {
  // Static, so the returned reference stays valid for errors that carry no text.
  static const std::string empty;
  const auto* text = std::get_if<std::string>(&payload_);
  return text ? *text : empty;
}

// Replaces the first "{}" only and does not scan the inserted value, so a payload that itself
// contains "{}" appears unchanged.
std::string fill_message(std::string_view message, std::string_view value) {
  const std::size_t at = message.find("{}");
  if (at == std::string_view::npos) return std::string(message);
  std::string out(message.substr(0, at));
  out += value;
  out += message.substr(at + 2);
  return out;
}

std::string_view error_code_name(ErrorCode code) {
  return kCodeNames[static_cast<std::size_t>(code)];
}

ErrorCode engine_error_code(const formula::EngineError& error) {
  using Kind = formula::EngineError::Kind;
  // There is no default case, which lets compilers warn when a new engine kind is not mapped; such
  // a value would end up as internal.
  switch (error.kind) {
    case Kind::InvalidFormula:
      return ErrorCode::invalid_formula;
    case Kind::SheetNameExists:
      return ErrorCode::duplicate_sheet;
    case Kind::UnknownSheet:
      return ErrorCode::unknown_sheet;
    case Kind::CellOutOfRange:
      return ErrorCode::invalid_coord;
    case Kind::LastSheet:
      return ErrorCode::last_sheet;
    case Kind::SheetPositionOutOfRange:
      return ErrorCode::invalid_sheet_index;
    case Kind::InvalidName:
    case Kind::EmptySheetName:
      return ErrorCode::invalid_name;
    case Kind::NameExists:
      return ErrorCode::duplicate_name;
    case Kind::UnknownName:
      return ErrorCode::unknown_name;
  }
  return ErrorCode::internal;
}

ErrorCode ModelError::error_code() const {
  if (const auto* engine = engine_error()) return engine_error_code(*engine);
  return info(kind_).code;
}

std::string ModelError::message() const {
  if (const auto* engine = engine_error()) return engine->message();
  const std::string_view message = info(kind_).message;
  std::string payload;
  // The table decides which alternative is read, and std::get throws if the stored payload
  // disagrees.
  switch (info(kind_).payload) {
    case ErrorPayload::none:
      return std::string(message);
    case ErrorPayload::sheet:
    case ErrorPayload::style:
    case ErrorPayload::id:
      payload = std::to_string(id());
      break;
    case ErrorPayload::limit:
      payload = std::to_string(std::get<std::uint64_t>(payload_));
      break;
    case ErrorPayload::dimension:
      payload = plain_decimal_text(std::get<double>(payload_));
      break;
    case ErrorPayload::rect: {
      const CellRect& r = std::get<CellRect>(payload_);
      // Rows and columns are stored from zero but shown from one: r0 0, c0 0, r1 4, c1 2 reads
      // R1C1:R5C3. Widening before adding keeps the largest 32-bit index from wrapping to 0.
      payload = fmt::format("R{}C{}:R{}C{}", std::uint64_t{r.r0} + 1, std::uint64_t{r.c0} + 1,
                            std::uint64_t{r.r1} + 1, std::uint64_t{r.c1} + 1);
      break;
    }
    case ErrorPayload::text:
      payload = text();
      break;
  }
  return fill_message(message, payload);
}

}  // namespace norva::model
