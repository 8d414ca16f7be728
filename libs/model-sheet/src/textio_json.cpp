/*
 * Converts text import options from JSON and back, and reads CSV options from JSON. Reading runs
 * through constant Struct tables that pair keys with members, helped by small functions for the
 * enums and tagged unions, and an error is handed up to the caller. Writing is spelled out by
 * hand, so a renamed or added key has to change in both directions. The format and date order name
 * arrays serve both directions by position.
 */
#include "norva/model_sheet/textio_json.hpp"

#include <string_view>

#include "norva/platform/json_paths.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::platform::json {

namespace {

using model::ColumnFormat;
using model::DateOrder;
using model::DelimitedSplit;
using model::FixedWidthSplit;

constexpr std::string_view kSplitTags[] = {"delimited", "fixedWidth"};
// The position of a tag is the numeric value of its ColumnFormat::Kind: reading casts the index to
// the enum and writing indexes by the enum. Reordering either side alone would silently change the
// meaning of files.
constexpr std::string_view kFormatTags[] = {"general", "text", "date", "skip"};
constexpr std::string_view kDateOrders[] = {"mdy", "dmy", "ymd"};

Result<DateOrder> read_date_order(const Value& value) {
  auto index = read_unit_variant(value, kDateOrders);
  if (!index) return std::unexpected(std::move(index.error()));
  // The cast relies on kDateOrders following the order of DateOrder: "dmy" is index 1, so it
  // becomes the enumerator with value 1.
  return static_cast<DateOrder>(*index);
}

constexpr Struct kDelimited{"struct variant SplitKind::Delimited",
                            defaulted("tab", &DelimitedSplit::tab),
                            defaulted("semicolon", &DelimitedSplit::semicolon),
                            defaulted("comma", &DelimitedSplit::comma),
                            defaulted("space", &DelimitedSplit::space),
                            defaulted("other", &DelimitedSplit::other),
                            defaulted("consecutive", &DelimitedSplit::consecutive)};
constexpr Struct kFixedWidth{"struct variant SplitKind::FixedWidth",
                             required("breaks", &FixedWidthSplit::breaks)};
// Fills in only the order; read_column_format sets the kind once the read has succeeded.
constexpr Struct kDate{"struct variant ColumnFormat::Date",
                       required("order", &ColumnFormat::order, read_date_order)};

Result<model::SplitKind> read_split(const Value& value) {
  const TagSet tags{"kind", kSplitTags, "internally tagged enum SplitKind", false};
  auto tagged = read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // Index 0 is "delimited" in kSplitTags, and the fall-through below takes the other tag, so a
  // third split kind needs its own branch here.
  if (tagged->index == 0) {
    auto read = kDelimited.read(tagged->payload);
    if (!read) return std::unexpected(std::move(read.error()));
    return model::SplitKind(std::move(*read));
  }
  auto read = kFixedWidth.read(tagged->payload);
  if (!read) return std::unexpected(std::move(read.error()));
  return model::SplitKind(std::move(*read));
}

Result<ColumnFormat> read_column_format(const Value& value) {
  const TagSet tags{"kind", kFormatTags, "internally tagged enum ColumnFormat", false};
  auto tagged = read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const auto kind = static_cast<ColumnFormat::Kind>(tagged->index);
  if (kind == ColumnFormat::Kind::date) {
    auto read = kDate.read(tagged->payload);
    if (read) read->kind = kind;
    return read;
  }
  // A kind without fields ignores the other keys; its array form is the tag alone.
  if (tagged->payload.is_array && !tagged->payload.items.empty()) {
    // The payload no longer holds the tag, so one is added to report the full length: a tag
    // followed by one extra element is reported as 2.
    return std::unexpected(invalid_length(tagged->payload.items.size() + 1,
                                          "fewer elements in array", tagged->payload.end));
  }
  // The order is a filler for kinds other than date; the writer leaves it out for them.
  return ColumnFormat{kind, DateOrder::mdy};
}

Result<std::vector<ColumnFormat>> read_formats(const Value& value) {
  return read_list<ColumnFormat>(value, read_column_format);
}

using model::TextImportOptions;
// Only the split is required, since its kind decides which other members are read for it.
constexpr Struct kTextImportOptions{
    "struct TextImportOptions", required("split", &TextImportOptions::split, read_split),
    defaulted("qualifier", &TextImportOptions::qualifier),
    defaulted("formats", &TextImportOptions::formats, read_formats),
    defaulted("decimal", &TextImportOptions::decimal),
    defaulted("thousands", &TextImportOptions::thousands)};

using model::CsvOptions;
constexpr Struct kCsvOptions{"struct CsvOptions", required("separator", &CsvOptions::separator),
                             defaulted("bom", &CsvOptions::bom),
                             defaulted("quoteAll", &CsvOptions::quote_all)};

}  // namespace

Result<model::TextImportOptions> Read<model::TextImportOptions>::read(const Value& value) {
  return kTextImportOptions.read(value);
}

namespace {

// Writes a character as a JSON string holding its UTF-8 form, so U+00E9 goes out as a string of
// two bytes.
void write_char(Writer& out, char32_t c) {
  std::string text;
  platform::append_utf8(text, c);
  out.string(text);
}

}  // namespace

void Write<model::TextImportOptions>::write(Writer& out, const model::TextImportOptions& options) {
  out.begin_object();
  out.key("split");
  out.begin_object();
  if (const auto* split = std::get_if<DelimitedSplit>(&options.split)) {
    out.member("kind", "delimited");
    out.member("tab", split->tab);
    out.member("semicolon", split->semicolon);
    out.member("comma", split->comma);
    out.member("space", split->space);
    out.key("other");
    // An absent character is written as an explicit null, which keeps the key in the output.
    if (split->other) {
      write_char(out, *split->other);
    } else {
      out.null();
    }
    out.member("consecutive", split->consecutive);
  } else {
    out.member("kind", "fixedWidth");
    out.member("breaks", std::get<FixedWidthSplit>(options.split).breaks);
  }
  out.end_object();
  out.key("qualifier");
  if (options.qualifier) {
    write_char(out, *options.qualifier);
  } else {
    out.null();
  }
  out.key("formats");
  out.begin_array();
  for (const ColumnFormat& format : options.formats) {
    out.begin_object();
    // Indexes without a bounds check, so a new Kind needs a tag at the matching position in
    // kFormatTags.
    out.member("kind", kFormatTags[static_cast<std::size_t>(format.kind)]);
    if (format.kind == ColumnFormat::Kind::date)
      out.member("order", kDateOrders[static_cast<std::size_t>(format.order)]);
    out.end_object();
  }
  out.end_array();
  out.key("decimal");
  write_char(out, options.decimal);
  out.key("thousands");
  write_char(out, options.thousands);
  out.end_object();
}

Result<model::CsvOptions> Read<model::CsvOptions>::read(const Value& value) {
  return kCsvOptions.read(value);
}

}  // namespace norva::platform::json
