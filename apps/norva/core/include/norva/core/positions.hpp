#pragma once
// Range and position records that commands, requests and replies share, and the plain-string
// enums that travel with them. Readers check JSON form only: order, grid bounds and the existence
// of sheets are judged where the record is used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/style.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

using formula::SheetId;
using model::StyleId;

using formula::CellRect;
using formula::SheetRect;

// The keys of a rectangle that stand beside "sheet" in a command, request or reply, read into
// and written from its `rect` with json::within.
inline constexpr auto kRectR0 = platform::json::required("r0", &CellRect::r0);
inline constexpr auto kRectC0 = platform::json::required("c0", &CellRect::c0);
inline constexpr auto kRectR1 = platform::json::required("r1", &CellRect::r1);
inline constexpr auto kRectC1 = platform::json::required("c1", &CellRect::c1);

// One cell of a pasted clipboard block, placed relative to the block's first cell.
struct ClipCell {
  std::uint32_t dr = 0;
  std::uint32_t dc = 0;
  std::string input;
  std::optional<StyleId> style;
  friend bool operator==(const ClipCell&, const ClipCell&) = default;
};

// One example row of a flash fill.
struct FlashCell {
  std::uint32_t row = 0;
  std::string input;
  friend bool operator==(const FlashCell&, const FlashCell&) = default;
};

struct SheetScroll {
  SheetId sheet = 0;
  std::uint32_t top_row = 0;
  std::uint32_t left_col = 0;
  std::uint32_t pane_row = 0;
  std::uint32_t pane_col = 0;
  friend bool operator==(const SheetScroll&, const SheetScroll&) = default;
};

enum class FillMode : std::uint8_t { automatic, alternate, copy, series };

// Which parts of a copied block a paste lays down.
enum class PasteMode : std::uint8_t { all, values_only, formats_only };
enum class PasteParts : std::uint8_t {
  all,
  formulas,
  values,
  formats,
  comments,
  validation,
  all_except_borders,
  column_widths,
  formulas_and_number_formats,
  values_and_number_formats,
  all_and_column_widths,
};
enum class PasteOperation : std::uint8_t { none, add, subtract, multiply, divide };

struct PasteSpecial {
  PasteParts parts = PasteParts::all;
  PasteOperation operation = PasteOperation::none;
  bool skip_blanks = false;
  bool transpose = false;
  bool link = false;
  friend bool operator==(const PasteSpecial&, const PasteSpecial&) = default;
};
enum class TextEncoding : std::uint8_t { utf8, windows1252, utf16_le, utf16_be };

std::string_view text_encoding_name(TextEncoding encoding);

// A plain-string enum whose tags stand in declaration order.
template <class E, std::size_t N>
platform::json::Result<E> read_plain_enum(const platform::json::Value& value,
                                          const std::string_view (&tags)[N]) {
  auto index = platform::json::read_unit_variant(value, tags);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

}  // namespace norva::core

namespace norva::platform::json {

template <>
struct Read<core::CellRect> {
  static Result<core::CellRect> read(const Value& value);
};
template <>
struct Read<core::SheetRect> {
  static Result<core::SheetRect> read(const Value& value);
};
template <>
struct Read<core::ClipCell> {
  static Result<core::ClipCell> read(const Value& value);
};
template <>
struct Read<core::FlashCell> {
  static Result<core::FlashCell> read(const Value& value);
};
template <>
struct Read<core::SheetScroll> {
  static Result<core::SheetScroll> read(const Value& value);
};
template <>
struct Read<core::FillMode> {
  static Result<core::FillMode> read(const Value& value);
};
template <>
struct Read<core::PasteMode> {
  static Result<core::PasteMode> read(const Value& value);
};
template <>
struct Read<core::PasteParts> {
  static Result<core::PasteParts> read(const Value& value);
};
template <>
struct Read<core::PasteOperation> {
  static Result<core::PasteOperation> read(const Value& value);
};
template <>
struct Read<core::PasteSpecial> {
  static Result<core::PasteSpecial> read(const Value& value);
};
template <>
struct Read<core::TextEncoding> {
  static Result<core::TextEncoding> read(const Value& value);
};

template <>
struct Write<core::SheetRect> {
  static void write(Writer& writer, const core::SheetRect& rect);
};
template <>
struct Write<core::FlashCell> {
  static void write(Writer& writer, const core::FlashCell& cell);
};
template <>
struct Write<core::ClipCell> {
  static void write(Writer& writer, const core::ClipCell& cell);
};
template <>
struct Write<core::FillMode> {
  static void write(Writer& writer, core::FillMode mode);
};
template <>
struct Write<core::PasteMode> {
  static void write(Writer& writer, core::PasteMode mode);
};
template <>
struct Write<core::PasteParts> {
  static void write(Writer& writer, core::PasteParts parts);
};
template <>
struct Write<core::PasteOperation> {
  static void write(Writer& writer, core::PasteOperation operation);
};
template <>
struct Write<core::PasteSpecial> {
  static void write(Writer& writer, const core::PasteSpecial& special);
};
template <>
struct Write<core::TextEncoding> {
  static void write(Writer& writer, core::TextEncoding encoding);
};

}  // namespace norva::platform::json
