#include "norva/model_sheet/error.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace norva::model {

namespace {

struct KindInfo {
  std::string_view code;
  // The fixed message, or the prefix before the payload.
  std::string_view message;
};

constexpr std::array<KindInfo, model_error_kind_count> kind_info{{
    {"", ""},
    {"unknown_sheet", "unknown sheet "},
    {"invalid_range", "invalid range"},
    {"range_too_large", "range has more than 4194304 cells"},
    {"unknown_style", "unknown style "},
    {"invalid_dimension", "invalid width/height "},
    {"last_visible_sheet", "a workbook needs at least one visible sheet"},
    {"invalid_merge", "invalid merge range"},
    {"merge_overlap", "merge range overlaps an existing merged range"},
    {"invalid_view", "invalid sheet view: "},
    {"invalid_snapshot", "invalid snapshot: "},
    {"cannot_sort_merged", "cannot sort a range containing merged cells"},
    {"no_auto_filter", "the sheet has no AutoFilter"},
    {"invalid_rule", "invalid rule: "},
    {"unknown_rule", "unknown rule "},
    {"invalid_chart", "invalid chart: "},
    {"unknown_chart", "unknown chart "},
    {"invalid_annotation", "invalid annotation: "},
    {"pivot_cell", "cannot change this part of a pivot table"},
    {"unknown_pivot", "unknown pivot table "},
    {"invalid_pivot", "invalid pivot table: "},
    {"pivot_overlap", "a pivot table cannot overwrite the cells "},
    {"invalid_table", "invalid table: "},
    {"unknown_table", "unknown table "},
    {"invalid_slicer", "invalid slicer: "},
    {"shift_merged", "We can't do that to a merged cell."},
    {"shift_table",
     "This operation is not allowed. The operation is attempting to shift cells in a table or "
     "filtered range on your worksheet."},
    {"sheet_protected",
     "The cell or chart you're trying to change is on a protected sheet. To make a change, "
     "unprotect the sheet. You might be requested to enter a password."},
    {"workbook_protected", "The workbook is protected and cannot be changed."},
    {"wrong_password",
     "The password you supplied is not correct. Verify that the CAPS LOCK key is off and be sure "
     "to use the correct capitalization."},
    {"spill_part", "You can't change part of an array."},
}};

const KindInfo& info(ModelErrorKind kind) {
  return kind_info[static_cast<std::size_t>(kind)];
}

bool has_text_payload(ModelErrorKind kind) {
  switch (kind) {
    case ModelErrorKind::InvalidView:
    case ModelErrorKind::InvalidSnapshot:
    case ModelErrorKind::InvalidRule:
    case ModelErrorKind::InvalidChart:
    case ModelErrorKind::InvalidAnnotation:
    case ModelErrorKind::InvalidPivot:
    case ModelErrorKind::InvalidTable:
    case ModelErrorKind::InvalidSlicer:
      return true;
    default:
      return false;
  }
}

bool has_id_payload(ModelErrorKind kind) {
  return kind == ModelErrorKind::UnknownRule || kind == ModelErrorKind::UnknownChart ||
         kind == ModelErrorKind::UnknownPivot || kind == ModelErrorKind::UnknownTable;
}

}  // namespace

std::string plain_decimal_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back as the same number, laid out without an exponent: the
  // fixed form would spell out the whole binary expansion of large numbers.
  std::array<char, 32> buffer;
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::scientific);
  const std::string_view text(buffer.data(), result.ptr);
  const std::size_t e = text.find('e');
  const bool negative = text.front() == '-';
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  // The decimal point stands after `point` digits; digits run past it or zeros fill up to it.
  const long point = 1L + exponent;
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

ModelError ModelError::from_engine(formula::EngineError error) {
  return ModelError(ModelErrorKind::FromEngine, std::move(error));
}

ModelError ModelError::unknown_sheet(formula::SheetId sheet) {
  return ModelError(ModelErrorKind::UnknownSheet, sheet);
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
  if (kind == ModelErrorKind::FromEngine || kind == ModelErrorKind::UnknownSheet ||
      kind == ModelErrorKind::UnknownStyle || kind == ModelErrorKind::InvalidDimension ||
      kind == ModelErrorKind::PivotOverlap || has_text_payload(kind) || has_id_payload(kind)) {
    throw std::logic_error("model error variant needs a payload");
  }
  return ModelError(kind, std::monostate{});
}

ModelError ModelError::with_text(ModelErrorKind kind, std::string text) {
  if (!has_text_payload(kind)) throw std::logic_error("model error variant has no text");
  return ModelError(kind, std::move(text));
}

ModelError ModelError::with_id(ModelErrorKind kind, std::uint32_t id) {
  if (!has_id_payload(kind)) throw std::logic_error("model error variant has no id");
  return ModelError(kind, id);
}

std::uint32_t ModelError::id() const {
  const auto* id = std::get_if<std::uint32_t>(&payload_);
  return id ? *id : 0;
}

const std::string& ModelError::text() const {
  static const std::string empty;
  const auto* text = std::get_if<std::string>(&payload_);
  return text ? *text : empty;
}

std::string_view ModelError::code() const {
  if (const auto* engine = engine_error()) {
    using E = formula::EngineError::Kind;
    switch (engine->kind) {
      case E::InvalidFormula:
        return "invalid_formula";
      case E::SheetNameExists:
        return "duplicate_sheet";
      case E::UnknownSheet:
        return "unknown_sheet";
      case E::CellOutOfRange:
        return "invalid_coord";
      case E::LastSheet:
        return "last_sheet";
      case E::SheetPositionOutOfRange:
        return "invalid_sheet_index";
      case E::InvalidName:
      case E::EmptySheetName:
        return "invalid_name";
      case E::NameExists:
        return "duplicate_name";
      case E::UnknownName:
        return "unknown_name";
    }
  }
  return info(kind_).code;
}

std::string ModelError::message() const {
  std::string out(info(kind_).message);
  switch (kind_) {
    case ModelErrorKind::FromEngine:
      return engine_error()->message();
    case ModelErrorKind::UnknownSheet:
      return out + fmt::format("SheetId({})", id());
    case ModelErrorKind::UnknownStyle:
      return out + fmt::format("StyleId({})", id());
    case ModelErrorKind::InvalidDimension:
      return out + plain_decimal_text(std::get<double>(payload_));
    case ModelErrorKind::PivotOverlap: {
      const CellRect& r = std::get<CellRect>(payload_);
      return out + fmt::format("R{}C{}:R{}C{}", std::uint64_t{r.r0} + 1, std::uint64_t{r.c0} + 1,
                               std::uint64_t{r.r1} + 1, std::uint64_t{r.c1} + 1);
    }
    default:
      break;
  }
  if (has_text_payload(kind_)) return out + text();
  if (has_id_payload(kind_)) return out + std::to_string(id());
  return out;
}

}  // namespace norva::model
