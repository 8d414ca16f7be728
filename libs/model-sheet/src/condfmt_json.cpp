/*
 * Converts conditional-format rules and data validations between JSON and the model's structs.
 * Constexpr field tables (json::Struct) name the members of each record and drive reading and, for
 * most records, writing too. Variants are read by looking up their "type" tag and handing the
 * payload to the table of the chosen alternative, so tag lists, alternatives and switches must
 * keep one order. The public readers pass a ReadPath down through lists and records to the kinds,
 * below which most readers use the buffered path. Errors travel up as the unexpected side of a
 * Result, and the Write specialisations at the end produce the same shapes again.
 */
#include "norva/model_sheet/condfmt_json.hpp"

#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/style_json.hpp"

namespace norva::model {

namespace {

using json::Kind;
using json::ReadPath;
using json::Value;

// Records inside a kind are read from its parsed value alike on both roads.
const ReadPath& inner_path() {
  // Built on first use and shared from then on, so the reference handed out stays valid for
  // readers that hold on to it.
  static const ReadPath path = ReadPath::buffered();
  return path;
}

// Adapts a table of enum names to the one-argument reader that a field takes, with the path fixed
// to the inner one. The span does not own the names, so the table must outlive the Struct that
// holds this reader.
template <class E>
struct NameOf {
  std::span<const std::string_view> names;
  json::Result<E> operator()(const Value& value) const {
    return json::read_enum<E>(value, names, inner_path());
  }
};

// Binds the path, as a field that passes on no path needs a reader of the value alone.
constexpr auto read_inner_color = [](const Value& value) {
  return read_color(value, inner_path());
};
constexpr auto read_cf_values = [](const Value& value) {
  return json::read_list<CfValue>(value, read_cf_value);
};
// vector<bool> hands out proxies; the loop variable turns each into a plain bool before it is
// written.
constexpr auto write_bools = [](json::Writer& out, const std::vector<bool>& flags) {
  out.begin_array();
  for (bool flag : flags)
    out.boolean(flag);
  out.end_array();
};
// Takes the caller's path, unlike the readers above: on_path binds it to read_rect, so each
// rectangle is read on the same road as the record around it.
constexpr auto read_ranges = [](const Value& value, const ReadPath& path) {
  return json::read_list<CellRect>(value, json::on_path(path, read_rect));
};

// The position of a name here becomes the CfValue::Type in read_cf_value. The last argument is
// fixed, where the kinds derive theirs from the path, because a CfValue is read on the inner path
// whatever road its rule came by.
const json::TagSet cf_value_tags{"type", cf_value_type_names, "struct CfValue", true};

constexpr json::Struct kColorPoint{"struct ColorPoint",
                                   json::required("value", &ColorPoint::value, read_cf_value),
                                   json::required("color", &ColorPoint::color, read_inner_color)};

// An enum travels as its name, so op needs a reader and a writer; both take the same name table,
// which keeps the two directions in step.
constexpr json::Struct kCellIs{
    "struct variant CfKind::CellIs",
    json::required("op", &cf::CellIs::op, NameOf<CfOperator>{cf_operator_names})
        .written_by(json::NameWriter<CfOperator>{cf_operator_names}),
    json::required("formulas", &cf::CellIs::formulas)};
constexpr json::Struct kExpression{"struct variant CfKind::Expression",
                                   json::required("formula", &cf::Expression::formula)};
// One table for each text test. The tests share the field and the struct name; the integer makes
// them distinct types, which lets a variant hold them as separate alternatives. Cases 2 to 5 of
// read_cf_kind pick Test 0 to 3.
template <int Test>
constexpr json::Struct kTextTest{"struct variant CfKind::Text",
                                 json::required("text", &cf::TextTest<Test>::text)};
constexpr json::Struct kTop10{
    "struct variant CfKind::Top10", json::required("rank", &cf::Top10::rank),
    json::required("percent", &cf::Top10::percent), json::required("bottom", &cf::Top10::bottom)};
// stdDev may be missing on input and is left out of the output when it holds nothing, so a rule
// without one reads and writes the same way.
constexpr json::Struct kAboveAverage{
    "struct variant CfKind::AboveAverage", json::required("above", &cf::AboveAverage::above),
    json::required("equal", &cf::AboveAverage::equal),
    json::defaulted("stdDev", &cf::AboveAverage::std_dev).unless_none()};
constexpr json::Struct kTimePeriod{
    "struct variant CfKind::TimePeriod",
    json::required("period", &cf::TimePeriodTest::period, NameOf<TimePeriod>{time_period_names})
        .written_by(json::NameWriter<TimePeriod>{time_period_names})};
// Used for reading alone: Write<CfKind> spells out the data bar's members by hand. A member added
// here must be added there as well, and its default must agree with the value at which that writer
// leaves it out.
constexpr json::Struct kDataBar{
    "struct variant CfKind::DataBar",
    json::required("color", &cf::DataBar::color, read_inner_color),
    json::required("min", &cf::DataBar::min, read_cf_value),
    json::required("max", &cf::DataBar::max, read_cf_value),
    json::required("showValue", &cf::DataBar::show_value),
    json::defaulted("gradient", &cf::DataBar::gradient),
    json::defaulted("border", &cf::DataBar::border, read_inner_color),
    json::defaulted("negativeColor", &cf::DataBar::negative_color, read_inner_color),
    json::defaulted("negativeBorder", &cf::DataBar::negative_border, read_inner_color),
    json::defaulted("axisColor", &cf::DataBar::axis_color, read_inner_color),
    json::defaulted("axis", &cf::DataBar::axis, NameOf<DataBarAxis>{data_bar_axis_names}),
    json::defaulted("direction", &cf::DataBar::direction,
                    NameOf<DataBarDirection>{data_bar_direction_names}),
    json::defaulted("minLength", &cf::DataBar::min_length),
    json::defaulted("maxLength", &cf::DataBar::max_length)};
// kColorPoint itself serves as the element reader, so a point without a value or a color fails the
// whole list.
constexpr json::Struct kColorScale{
    "struct variant CfKind::ColorScale",
    json::required("points", &cf::ColorScale::points, [](const Value& value) {
      return json::read_list<ColorPoint>(value, kColorPoint);
    })};
// greater is optional both ways: an empty list is not written, and a missing one is accepted.
// thresholds and the two flags have no such rule and must be present.
constexpr json::Struct kIconSet{
    "struct variant CfKind::IconSet",
    json::required("set", &cf::IconSet::set, NameOf<IconSetName>{icon_set_names})
        .written_by(json::NameWriter<IconSetName>{icon_set_names}),
    json::required("thresholds", &cf::IconSet::thresholds, read_cf_values),
    json::required("reverse", &cf::IconSet::reverse),
    json::required("showValue", &cf::IconSet::show_value),
    json::defaulted("greater", &cf::IconSet::greater).unless_empty().written_by(write_bools)};

// Only ranges and kind must be present. A rule is read with the caller's path, which reaches
// ranges, kind and dxf through readers that take one. dxf names its own writer and disappears from
// the output when there is none.
constexpr json::Struct kCfRule{"struct CfRule",
                               json::defaulted("id", &CfRule::id),
                               json::required("ranges", &CfRule::ranges, read_ranges),
                               json::defaulted("priority", &CfRule::priority),
                               json::defaulted("stopIfTrue", &CfRule::stop_if_true),
                               json::required("kind", &CfRule::kind, read_cf_kind),
                               json::defaulted("dxf", &CfRule::dxf,
                                               [](const Value& value, const ReadPath& path) {
                                                 return read_dxf_style(value, path);
                                               })
                                   .unless_none()
                                   .written_by(&write_dxf_style_json)};

// A kind without data: the object may carry anything else, the array form only the tag.
template <class R>
json::Result<R> unit_payload(const json::Payload& payload) {
  // items leaves out the tag, hence the + 1 in the reported length: an array of the tag and two
  // extras has two items here and is refused with a length of 3. An array of the tag alone passes.
  if (payload.is_array && !payload.items.empty()) {
    return std::unexpected(
        json::invalid_length(payload.items.size() + 1, "fewer elements in array", payload.end));
  }
  return R{};
}

// Lifts the result of one alternative into the variant, moving an error across unchanged. The
// alternative is picked by the type T, so no two alternatives of CfKind may share a type.
template <class T>
json::Result<CfKind> as_kind(json::Result<T> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return CfKind(std::move(*read));
}

// The record has no field for the comparison's type, since that travels as the tag:
// read_validation_kind fills it in after the read, and write_validation_kind turns it back into a
// tag.
constexpr json::Struct kComparison{
    "struct ComparisonValidation",
    json::required("op", &ComparisonValidation::op, NameOf<CfOperator>{cf_operator_names})
        .written_by(json::NameWriter<CfOperator>{cf_operator_names}),
    json::required("f1", &ComparisonValidation::f1),
    json::defaulted("f2", &ComparisonValidation::f2).unless_none()};
constexpr json::Struct kFormulaSource{"struct variant ListSource::Formula",
                                      json::required("formula", &FormulaListSource::formula)};
constexpr json::Struct kLiteralSource{"struct variant ListSource::Literal",
                                      json::required("values", &LiteralListSource::values)};
constexpr json::Struct kCustom{"struct variant ValidationKind::Custom",
                               json::required("formula", &CustomValidation::formula)};

// Index 0 is the formula source and the other tag the literal list. The order of list_source_tags
// must match the alternatives of ListSource, as write_validation_kind looks the tag up by
// source.index().
json::Result<ListSource> read_list_source(const Value& value) {
  const json::TagSet tags{"type", list_source_tags, "internally tagged enum ListSource", true};
  auto tagged = json::read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) {
    auto read = kFormulaSource.read(tagged->payload);
    if (!read) return std::unexpected(std::move(read.error()));
    return ListSource(std::move(*read));
  }
  auto read = kLiteralSource.read(tagged->payload);
  if (!read) return std::unexpected(std::move(read.error()));
  return ListSource(std::move(*read));
}

// For reading only; write_validation_kind writes the nested source object itself.
constexpr json::Struct kListValidation{
    "struct variant ValidationKind::List",
    json::required("source", &ListValidation::source, read_list_source)};

// Tags 0, 1 and 7 are the any, list and custom kinds; those between are comparisons that share one
// record and differ in its type. The path settles the tag set's last flag and goes on to the
// custom and comparison records, while the list source is read without it.
json::Result<ValidationKind> read_validation_kind(const Value& value, const ReadPath& path) {
  const json::TagSet tags{"type", validation_kind_tags, "internally tagged enum ValidationKind",
                          !path.is_text()};
  auto tagged = json::read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // Does for ValidationKind what as_kind does for CfKind: the error passes through, the value
  // moves into the variant.
  auto as = [](auto read) -> json::Result<ValidationKind> {
    if (!read) return std::unexpected(std::move(read.error()));
    return ValidationKind(std::move(*read));
  };
  switch (tagged->index) {
    case 0:
      return as(unit_payload<AnyValidation>(tagged->payload));
    case 1:
      return as(kListValidation.read(tagged->payload));
    case 7:
      return as(kCustom.read(tagged->payload, path));
    default: {
      auto read = kComparison.read(tagged->payload, path);
      // Tag 2 is the first comparison, so tag 4 gives the type numbered 2. After a failed read
      // there is no record to fill, and the error goes on through as.
      if (read) read->type = static_cast<ComparisonValidation::Type>(tagged->index - 2);
      return as(std::move(read));
    }
  }
}

// The kind as an object tagged by "type": the list source tagged the same way inside it.
void write_validation_kind(json::Writer& out, const ValidationKind& kind) {
  out.begin_object();
  // Reverses the arithmetic of read_validation_kind: a comparison whose type is 3 gets tag 2 + 3 =
  // 5. kind.index() would not do, because several tags share the one alternative
  // ComparisonValidation.
  const std::size_t tag = std::visit(
      [](const auto& alternative) -> std::size_t {
        using K = std::decay_t<decltype(alternative)>;
        if constexpr (std::is_same_v<K, AnyValidation>) return 0;
        if constexpr (std::is_same_v<K, ListValidation>) return 1;
        if constexpr (std::is_same_v<K, ComparisonValidation>) {
          return 2 + static_cast<std::size_t>(alternative.type);
        }
        // Reached by the one alternative not named above, the custom formula.
        return 7;
      },
      kind);
  out.member("type", validation_kind_tags[tag]);
  // The members go into the object that already holds the tag. AnyValidation matches none of these
  // branches and ends as an object with its tag alone.
  if (const auto* list = std::get_if<ListValidation>(&kind)) {
    out.key("source");
    out.begin_object();
    out.member("type", list_source_tags[list->source.index()]);
    if (const auto* formula = std::get_if<FormulaListSource>(&list->source)) {
      out.member("formula", formula->formula);
    } else {
      out.member("values", std::get<LiteralListSource>(list->source).values);
    }
    out.end_object();
  } else if (const auto* comparison = std::get_if<ComparisonValidation>(&kind)) {
    // write_fields adds the members without braces of their own, as the object is already open.
    kComparison.write_fields(out, *comparison);
  } else if (const auto* custom = std::get_if<CustomValidation>(&kind)) {
    out.member("formula", custom->formula);
  }
  out.end_object();
}

// The ranges, the kind and the four flags must be present. The four texts may be missing and are
// left out when they hold nothing; errorStyle may be missing too, but has no rule that leaves it
// out of the output. It is read through EnumOnPath rather than NameOf, which would fix the path to
// the inner one.
constexpr json::Struct kDataValidation{
    "struct DataValidation",
    json::required("ranges", &DataValidation::ranges, read_ranges),
    json::required("kind", &DataValidation::kind, read_validation_kind)
        .written_by(&write_validation_kind),
    json::required("allowBlank", &DataValidation::allow_blank),
    json::required("showDropdown", &DataValidation::show_dropdown),
    json::required("showInput", &DataValidation::show_input),
    json::required("showError", &DataValidation::show_error),
    json::defaulted("inputTitle", &DataValidation::input_title).unless_none(),
    json::defaulted("inputMessage", &DataValidation::input_message).unless_none(),
    json::defaulted("errorTitle", &DataValidation::error_title).unless_none(),
    json::defaulted("errorMessage", &DataValidation::error_message).unless_none(),
    json::defaulted("errorStyle", &DataValidation::error_style,
                    json::EnumOnPath<ErrorStyle>{error_style_names})
        .written_by(json::NameWriter<ErrorStyle>{error_style_names})};

// The records of a cell's conditional display, which replies carry and nothing reads back.
constexpr json::Struct kCfBar{"struct CfBar",
                              json::required("from", &CfBar::from),
                              json::required("to", &CfBar::to),
                              json::defaulted("negative", &CfBar::negative).unless_false(),
                              json::defaulted("axis", &CfBar::axis).unless_none(),
                              json::required("color", &CfBar::color),
                              json::required("gradient", &CfBar::gradient),
                              json::defaulted("border", &CfBar::border).unless_none(),
                              json::defaulted("axisColor", &CfBar::axis_color).unless_none()};
// Each field has a rule that leaves it out when it holds nothing, so a display without any effect
// shrinks to an empty object.
constexpr json::Struct kCfDisplay{
    "struct CfDisplay",
    json::defaulted("dxf", &CfDisplay::dxf).written_by(&write_dxf_style_json).unless_none(),
    json::defaulted("bar", &CfDisplay::bar).unless_none(),
    json::defaulted("color", &CfDisplay::color).unless_none(),
    json::defaulted("icon", &CfDisplay::icon).unless_none(),
    json::defaulted("iconSet", &CfDisplay::icon_set)
        .written_by([](json::Writer& out, IconSetName set) { out.string(icon_set_name(set)); })
        .unless_none(),
    json::defaulted("hideValue", &CfDisplay::hide_value).unless_false(),
    json::defaulted("display", &CfDisplay::display).unless_none()};

}  // namespace

// Reads a tag with its content beside it under "value". The tag's position is cast straight to
// CfValue::Type, so the tag names must follow the order of that enum.
json::Result<CfValue> read_cf_value(const Value& value) {
  return json::read_adjacent_on<CfValue>(
      value, cf_value_tags, "value", inner_path(),
      [&](std::size_t index, const Value* content) -> json::Result<CfValue> {
        CfValue out{static_cast<CfValue::Type>(index), {}};
        if (!out.carries_text()) {
          // unit_content returns a fault, not a success: a filled result means that the content
          // does not suit a type without text.
          if (auto fault = json::unit_content(content)) return std::unexpected(std::move(*fault));
          return out;
        }
        // Content is null when the member is absent. This test must come before the dereference
        // below, and it reports the gap at the end of the value.
        if (content == nullptr) return std::unexpected(json::missing_field("value", value.end()));
        auto text = json::Read<std::string>::read(*content);
        if (!text) return std::unexpected(std::move(text.error()));
        out.value = std::move(*text);
        return out;
      });
}

// The case numbers are positions in cf_kind_tags and must equal the index of the alternative in
// CfKind, because Write<CfKind> finds the tag by v.index(). A new kind therefore means a matching
// change to the tags, the variant and this switch. The path affects the tag set alone; the payload
// tables are given none.
json::Result<CfKind> read_cf_kind(const Value& value, const ReadPath& path) {
  const json::TagSet tags{"type", cf_kind_tags, "internally tagged enum CfKind", !path.is_text()};
  auto tagged = json::read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const json::Payload& payload = tagged->payload;
  switch (tagged->index) {
    case 0:
      return as_kind(kCellIs.read(payload));
    case 1:
      return as_kind(kExpression.read(payload));
    case 2:
      return as_kind(kTextTest<0>.read(payload));
    case 3:
      return as_kind(kTextTest<1>.read(payload));
    case 4:
      return as_kind(kTextTest<2>.read(payload));
    case 5:
      return as_kind(kTextTest<3>.read(payload));
    case 6:
      return as_kind(unit_payload<cf::ContainsBlanks>(payload));
    case 7:
      return as_kind(unit_payload<cf::NotContainsBlanks>(payload));
    case 8:
      return as_kind(unit_payload<cf::ContainsErrors>(payload));
    case 9:
      return as_kind(unit_payload<cf::NotContainsErrors>(payload));
    case 10:
      return as_kind(kTop10.read(payload));
    case 11:
      return as_kind(kAboveAverage.read(payload));
    case 12:
      return as_kind(kTimePeriod.read(payload));
    case 13:
      return as_kind(unit_payload<cf::DuplicateValues>(payload));
    case 14:
      return as_kind(unit_payload<cf::UniqueValues>(payload));
    case 15:
      return as_kind(kDataBar.read(payload));
    case 16:
      return as_kind(kColorScale.read(payload));
    default:
      // The icon set takes the last place, 17. A tag appended after it would land here too until
      // it gets a case of its own.
      return as_kind(kIconSet.read(payload));
  }
}

json::Result<CfRule> read_cf_rule(const Value& value, const ReadPath& path) {
  return json::read_record(kCfRule, value, path);
}

// on_path binds the path to read_cf_rule and so makes the one-argument reader that read_list calls
// for each element.
json::Result<std::vector<CfRule>> read_cf_rule_list(const Value& value, const ReadPath& path) {
  return json::read_list<CfRule>(value, json::on_path(path, read_cf_rule));
}

json::Result<DataValidation> read_data_validation(const Value& value, const ReadPath& path) {
  return json::read_record(kDataValidation, value, path);
}

// Works as read_cf_rule_list does, with the record of a validation.
json::Result<std::vector<DataValidation>> read_validation_list(const Value& value,
                                                               const ReadPath& path) {
  return json::read_list<DataValidation>(value, json::on_path(path, read_data_validation));
}

// Fixes the path to the buffered one, for callers that hold a parsed value and have no path to
// pass on.
json::Result<CfRule> read_cf_rule_content(const Value& value) {
  return read_cf_rule(value, ReadPath::buffered());
}

json::Result<DataValidation> read_data_validation_content(const Value& value) {
  return read_data_validation(value, ReadPath::buffered());
}

}  // namespace norva::model

namespace norva::platform::json {

using namespace norva::model;

// Mirrors read_cf_value: "value" appears just for the types that carry text, as the reader hands
// content beside any other type to unit_content, which can refuse it.
void Write<CfValue>::write(Writer& out, const CfValue& v) {
  out.begin_object();
  out.member("type", cf_value_type_names[static_cast<std::size_t>(v.type)]);
  if (v.carries_text()) out.member("value", v.value);
  out.end_object();
}

void Write<ColorPoint>::write(Writer& out, const ColorPoint& v) {
  kColorPoint.write(out, v);
}

// Puts the tag and the members of the held alternative side by side in one object, which is why
// the tables are used through write_fields. Kinds that match no branch have no data and end as the
// tag alone.
void Write<CfKind>::write(Writer& out, const CfKind& v) {
  out.begin_object();
  out.member("type", cf_kind_tags[v.index()]);
  std::visit(
      [&out](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, cf::CellIs>) {
          kCellIs.write_fields(out, kind);
        } else if constexpr (std::is_same_v<K, cf::Expression>) {
          kExpression.write_fields(out, kind);
        } else if constexpr (requires { kind.text; }) {
          // Picked by the presence of a text member, which covers the TextTest types in one
          // branch. A later kind with a member of that name would be caught here before any branch
          // that follows.
          out.member("text", kind.text);
        } else if constexpr (std::is_same_v<K, cf::Top10>) {
          kTop10.write_fields(out, kind);
        } else if constexpr (std::is_same_v<K, cf::AboveAverage>) {
          kAboveAverage.write_fields(out, kind);
        } else if constexpr (std::is_same_v<K, cf::TimePeriodTest>) {
          kTimePeriod.write_fields(out, kind);
        } else if constexpr (std::is_same_v<K, cf::DataBar>) {
          // Left out when they hold their defaults, which the struct's rules cannot say.
          out.member("color", kind.color);
          out.member("min", kind.min);
          out.member("max", kind.max);
          out.member("showValue", kind.show_value);
          // Gradient is on by default, so just the value false is worth writing. The optional
          // colors below are written when they are set.
          if (!kind.gradient) out.member("gradient", false);
          if (kind.border) out.member("border", *kind.border);
          if (kind.negative_color) out.member("negativeColor", *kind.negative_color);
          if (kind.negative_border) out.member("negativeBorder", *kind.negative_border);
          if (kind.axis_color) out.member("axisColor", *kind.axis_color);
          // The name tables are indexed by the enum's number and must follow its order. Automatic
          // and Context are the defaults that go unwritten.
          if (kind.axis != DataBarAxis::Automatic) {
            out.member("axis", data_bar_axis_names[static_cast<std::size_t>(kind.axis)]);
          }
          if (kind.direction != DataBarDirection::Context) {
            out.member("direction",
                       data_bar_direction_names[static_cast<std::size_t>(kind.direction)]);
          }
          // A bar from 10 to 90 is written without either length, one from 0 to 90 with minLength
          // alone. An omitted length comes back as the reader's default, so 10 and 90 must agree
          // with the defaults of cf::DataBar.
          if (kind.min_length != 10) out.member("minLength", kind.min_length);
          if (kind.max_length != 90) out.member("maxLength", kind.max_length);
        } else if constexpr (std::is_same_v<K, cf::ColorScale>) {
          kColorScale.write_fields(out, kind);
        } else if constexpr (std::is_same_v<K, cf::IconSet>) {
          kIconSet.write_fields(out, kind);
        }
      },
      v);
  out.end_object();
}

// Uses the table that read_cf_rule reads with, so a field added to kCfRule travels both ways.
void Write<CfRule>::write(Writer& out, const CfRule& v) {
  kCfRule.write(out, v);
}

// The kind inside goes through write_validation_kind, which the table names as its writer.
void Write<DataValidation>::write(Writer& out, const DataValidation& v) {
  kDataValidation.write(out, v);
}

void Write<CfBar>::write(Writer& out, const CfBar& v) {
  kCfBar.write(out, v);
}

void Write<CfDisplay>::write(Writer& out, const CfDisplay& v) {
  kCfDisplay.write(out, v);
}

}  // namespace norva::platform::json
