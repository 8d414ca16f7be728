/*
 * Converts spreadsheet position, clipboard, paste and text-encoding types to and from JSON. Struct
 * types go through constexpr descriptors that pair each JSON key with a member pointer, while
 * enums go through string tables. The Read specialisations hand the incoming value to the matching
 * descriptor or table. The Write specialisations use the same descriptor or table in reverse,
 * except for SheetRect, which spells out its members by hand. The descriptors and tables are
 * immutable and shared by both directions, so one edit to a key or name changes what is accepted
 * and what is emitted.
 */
#include "norva/core/positions.hpp"

namespace norva::platform::json {

namespace {

using core::CellRect;
using core::ClipCell;
using core::FlashCell;
using core::PasteSpecial;
using core::SheetRect;
using core::SheetScroll;

// The label passed first is independent of the C++ type name: CellRect is described here as
// "struct Rect".
constexpr Struct kRect{"struct Rect", required("r0", &CellRect::r0), required("c0", &CellRect::c0),
                       required("r1", &CellRect::r1), required("c1", &CellRect::c1)};
// Write<SheetRect> does not use this descriptor, so a key added or renamed here must also be
// changed there, or written rectangles will no longer match what is read.
constexpr Struct kSheetRect{"struct SheetRect",
                            required("sheet", &SheetRect::sheet),
                            required("r0", &SheetRect::r0),
                            required("c0", &SheetRect::c0),
                            required("r1", &SheetRect::r1),
                            required("c1", &SheetRect::c1)};
// Only style is declared defaulted; the offsets and the input are required.
constexpr Struct kClipCell{"struct ClipCell", required("dr", &ClipCell::dr),
                           required("dc", &ClipCell::dc), required("input", &ClipCell::input),
                           defaulted("style", &ClipCell::style)};
constexpr Struct kFlashCell{"struct FlashCell", required("row", &FlashCell::row),
                            required("input", &FlashCell::input)};
// Keys are camelCase while the members are snake_case, so renaming a member leaves the JSON form
// alone, but changing a key string alters it.
constexpr Struct kSheetScroll{"struct SheetScroll",
                              required("sheet", &SheetScroll::sheet),
                              required("topRow", &SheetScroll::top_row),
                              required("leftCol", &SheetScroll::left_col),
                              required("paneRow", &SheetScroll::pane_row),
                              required("paneCol", &SheetScroll::pane_col)};

// Every field is declared defaulted, unlike the position structs above, whose fields are all
// required.
constexpr Struct kPasteSpecial{"struct PasteSpecial",
                               defaulted("parts", &PasteSpecial::parts),
                               defaulted("operation", &PasteSpecial::operation),
                               defaulted("skipBlanks", &PasteSpecial::skip_blanks),
                               defaulted("transpose", &PasteSpecial::transpose),
                               defaulted("link", &PasteSpecial::link)};

// In this and the following tables the position of a name is the numeric value of its enumerator,
// because the writers index by the cast enum. Inserting or reordering names without the same
// change to the enum would silently emit the wrong string.
constexpr std::string_view kFillModes[] = {"auto", "alternate", "copy", "series"};
constexpr std::string_view kPasteModes[] = {"all", "valuesOnly", "formatsOnly"};
// Position decides the meaning here too: a PasteParts value of 2 is written as "values", and 6 as
// "allExceptBorders".
constexpr std::string_view kPasteParts[] = {"all",
                                            "formulas",
                                            "values",
                                            "formats",
                                            "comments",
                                            "validation",
                                            "allExceptBorders",
                                            "columnWidths",
                                            "formulasAndNumberFormats",
                                            "valuesAndNumberFormats",
                                            "allAndColumnWidths"};
constexpr std::string_view kPasteOperations[] = {"none", "add", "subtract", "multiply", "divide"};
constexpr std::string_view kTextEncodings[] = {"utf8", "windows1252", "utf16Le", "utf16Be"};

}  // namespace

Result<CellRect> Read<CellRect>::read(const Value& value) {
  return kRect.read(value);
}
Result<SheetRect> Read<SheetRect>::read(const Value& value) {
  return kSheetRect.read(value);
}
Result<ClipCell> Read<ClipCell>::read(const Value& value) {
  return kClipCell.read(value);
}
Result<FlashCell> Read<FlashCell>::read(const Value& value) {
  return kFlashCell.read(value);
}
Result<SheetScroll> Read<SheetScroll>::read(const Value& value) {
  return kSheetScroll.read(value);
}
Result<core::FillMode> Read<core::FillMode>::read(const Value& value) {
  return core::read_plain_enum<core::FillMode>(value, kFillModes);
}
Result<core::PasteMode> Read<core::PasteMode>::read(const Value& value) {
  return core::read_plain_enum<core::PasteMode>(value, kPasteModes);
}
Result<core::PasteParts> Read<core::PasteParts>::read(const Value& value) {
  return core::read_plain_enum<core::PasteParts>(value, kPasteParts);
}
Result<core::PasteOperation> Read<core::PasteOperation>::read(const Value& value) {
  return core::read_plain_enum<core::PasteOperation>(value, kPasteOperations);
}
Result<PasteSpecial> Read<PasteSpecial>::read(const Value& value) {
  return kPasteSpecial.read(value);
}
Result<core::TextEncoding> Read<core::TextEncoding>::read(const Value& value) {
  return core::read_plain_enum<core::TextEncoding>(value, kTextEncodings);
}

void Write<FlashCell>::write(Writer& writer, const FlashCell& cell) {
  kFlashCell.write(writer, cell);
}

// Emits the same five keys, in the same order, as kSheetRect lists them, so the output can be read
// back through that descriptor.
void Write<SheetRect>::write(Writer& writer, const SheetRect& rect) {
  writer.begin_object();
  writer.member("sheet", rect.sheet);
  writer.member("r0", rect.r0);
  writer.member("c0", rect.c0);
  writer.member("r1", rect.r1);
  writer.member("c1", rect.c1);
  writer.end_object();
}

void Write<ClipCell>::write(Writer& writer, const ClipCell& cell) {
  kClipCell.write(writer, cell);
}
// The index is not range-checked, so mode must be a declared enumerator with an entry in the
// table; the other enum writers rely on the same rule.
void Write<core::FillMode>::write(Writer& writer, core::FillMode mode) {
  writer.string(kFillModes[static_cast<std::size_t>(mode)]);
}
void Write<core::PasteMode>::write(Writer& writer, core::PasteMode mode) {
  writer.string(kPasteModes[static_cast<std::size_t>(mode)]);
}
void Write<core::PasteParts>::write(Writer& writer, core::PasteParts parts) {
  writer.string(kPasteParts[static_cast<std::size_t>(parts)]);
}
void Write<core::PasteOperation>::write(Writer& writer, core::PasteOperation operation) {
  writer.string(kPasteOperations[static_cast<std::size_t>(operation)]);
}
void Write<PasteSpecial>::write(Writer& writer, const PasteSpecial& special) {
  kPasteSpecial.write(writer, special);
}
// Goes through text_encoding_name so that the JSON form and the name given to other callers come
// from one lookup.
void Write<core::TextEncoding>::write(Writer& writer, core::TextEncoding encoding) {
  writer.string(core::text_encoding_name(encoding));
}

}  // namespace norva::platform::json

namespace norva::core {

// Reaches into the unnamed namespace of platform::json, which works only within this translation
// unit, so the function has to stay beside the table. The returned view points at a string literal
// and remains valid for the whole program. An encoding with value 2, for example, yields
// "utf16Le".
std::string_view text_encoding_name(TextEncoding encoding) {
  return platform::json::kTextEncodings[static_cast<std::size_t>(encoding)];
}

}  // namespace norva::core
