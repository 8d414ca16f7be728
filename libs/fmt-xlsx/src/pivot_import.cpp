// The pivot import: cache definitions (records streamed), pivot table definitions, read-only
// caches and tables kept with their XML, and refresh on load.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/platform/codec.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/pivot.hpp"
#include "pivot_names.hpp"

namespace norva::xlsx {

namespace {

using model::PivotItem;
using ooxml::XmlNode;

// A records part claims at most this many records ahead of reading them.
constexpr std::size_t kMaxReservedRecords = 1u << 20;
// A cache of more record values than this is kept read-only rather than taken into the model.
constexpr std::uint64_t kMaxPivotRecordValues = 16'000'000;

// An absent attribute and an unreadable one both give nullopt, so the callers' value_or covers
// both cases with one default.
std::optional<std::uint32_t> node_u32(const XmlNode& node, std::string_view name) {
  const auto text = ooxml::node_attr(node, name);
  return text ? ooxml::parse_u32(*text) : std::nullopt;
}
std::optional<double> node_f64(const XmlNode& node, std::string_view name) {
  const auto text = ooxml::node_attr(node, name);
  return text ? ooxml::parse_f64(*text) : std::nullopt;
}
std::optional<bool> node_bool(const XmlNode& node, std::string_view name) {
  const auto text = ooxml::node_attr(node, name);
  return text ? ooxml::attr_bool(*text) : std::nullopt;
}
// Both answer false when the attribute is absent or unreadable, so the choice between them sets
// the default: !reads_false(...) means on unless switched off, reads_true(...) means off unless
// switched on. Swapping one for the other changes what a missing attribute means.
bool reads_true(const XmlNode& node, std::string_view name) { return node_bool(node, name) == true; }
bool reads_false(const XmlNode& node, std::string_view name) { return node_bool(node, name) == false; }

// A null node gives an empty list, so callers can pass the result of a child lookup straight in.
// An empty name takes all element children; text children are left out.
std::vector<const XmlNode*> children(const XmlNode* node, std::string_view name = {}) {
  std::vector<const XmlNode*> out;
  if (!node) return out;
  for (const ooxml::XmlChild& child : node->children) {
    const XmlNode* element = child.element();
    if (element && (name.empty() || element->name == name)) out.push_back(element);
  }
  return out;
}

const XmlNode* find_ext_child(const XmlNode& node, std::string_view uri, std::string_view local) {
  for (const XmlNode* ext : children(ooxml::node_child(node, "extLst"), "ext")) {
    if (ooxml::node_attr(*ext, "uri") != uri) continue;
    // An extension with the right uri but without the wanted child does not end the search; a
    // later one may have it.
    if (const XmlNode* found = ooxml::node_child(*ext, local)) return found;
  }
  return nullptr;
}

// One item element, by its one-letter name and an attribute getter.
template <class Attr>
std::optional<PivotItem> read_item(std::string_view name, const Attr& attr) {
  // The same reader serves parse tree nodes, the records scanner and the event reader, which
  // differ just in the getter. The index element "x" is no value and falls to nullopt here;
  // RecordBuilder::value resolves it before calling.
  if (name.size() != 1) return std::nullopt;
  const std::optional<std::string_view> v = attr("v");
  switch (name[0]) {
    case 'm': return PivotItem::blank();
    case 'n':
      if (auto number = v ? ooxml::parse_f64(*v) : std::nullopt) return PivotItem::of_number(*number);
      return std::nullopt;
    case 's':
      // An empty string counts as a blank, the same item that "m" gives.
      if (!v || v->empty()) return PivotItem::blank();
      return PivotItem::of_text(ooxml::decode_xstring(*v).take());
    case 'b': return PivotItem::of_logical(v && ooxml::attr_bool(*v) == true);
    case 'e': return PivotItem::of_error(v ? std::string(*v) : std::string("#N/A"));
    case 'd':
      // A date becomes its serial number, so the item no longer shows that it was one.
      // read_cache_fields notes that apart, in CacheLayout::dates.
      if (auto serial = v ? parse_xml_date(*v) : std::nullopt) return PivotItem::of_number(*serial);
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<PivotItem> read_cache_item(const XmlNode& node) {
  return read_item(node.name, [&](std::string_view name) { return ooxml::node_attr(node, name); });
}

std::vector<PivotItem> read_items(const XmlNode* list) {
  std::vector<PivotItem> items;
  for (const XmlNode* child : children(list))
    if (auto item = read_cache_item(*child)) items.push_back(std::move(*item));
  return items;
}

// Drops outer white space and then the leading equals signs, so " =a+b " is stored as "a+b".
std::string trimmed_formula(std::string_view text) {
  std::string_view body = platform::trim_white_space(text);
  while (!body.empty() && body.front() == '=') body.remove_prefix(1);
  return std::string(body);
}

// Id 0 is the General format and counts as no format. The file's own formats are looked up first,
// so they win over a built-in one with the same id.
std::optional<std::string> number_format_of(std::optional<std::uint32_t> id,
                                            const std::map<std::uint32_t, std::string>& formats) {
  if (!id || *id == 0) return std::nullopt;
  if (auto custom = formats.find(*id); custom != formats.end()) return custom->second;
  // The built-in lookup takes 16 bits. Without this test id 65580 would wrap to 44 and pick up a
  // format the file did not ask for.
  if (*id <= std::numeric_limits<std::uint16_t>::max()) {
    if (auto builtin = model::builtin_number_format(static_cast<std::uint16_t>(*id)))
      return std::string(*builtin);
  }
  return std::nullopt;
}

// A range source needs both a readable ref and a sheet name; failing that, the name attribute is
// used. With none of them, as for an external source, the cache keeps a name source whose name is
// empty. This runs for caches kept as XML too, so they also carry a source and the refresh flag.
void read_source(const XmlNode& root, model::PivotCache& cache) {
  const XmlNode* source = ooxml::node_child(root, "cacheSource");
  const XmlNode* sheet_source = source ? ooxml::node_child(*source, "worksheetSource") : nullptr;
  model::PivotSource out{model::PivotSource::Kind::name, {}, {}, {}, false};
  if (sheet_source) {
    const auto ref = ooxml::node_attr(*sheet_source, "ref");
    const auto rect = ref ? ooxml::parse_a1_range(*ref) : std::nullopt;
    const auto sheet = ooxml::node_attr(*sheet_source, "sheet");
    if (rect && sheet) {
      out = model::make_pivot_source_range(std::string(*sheet), rect->r0, rect->c0, rect->r1, rect->c1);
    } else if (auto name = ooxml::node_attr(*sheet_source, "name")) {
      out.name = std::string(*name);
    }
  }
  model::set_pivot_cache_source(cache, std::move(out));
  cache.refresh_on_load = reads_true(root, "refreshOnLoad");
}

// What the records reader needs to know about the fields. decoding and dates have one entry for
// each entry of cache.fields, in the same order; database_fields is shorter when some fields have
// no values in the records.
struct CacheLayout {
  // Field indices in the order in which a record lists its values. If field 1 of three is
  // calculated, this is 0, 2, and the second value of a record belongs to field 2.
  std::vector<std::uint32_t> database_fields;
  // The field's sharedItems as read, which the index elements in the records refer to. For a
  // grouped field they differ from shared_items, which then holds the group items.
  std::vector<std::vector<PivotItem>> decoding;
  // Kept until infer_field_kinds has run, because read_pivots sets the date kind over its result.
  std::vector<bool> dates;
};

// Appends one CacheField for each cacheField element, so field indices in the file and in the
// model agree. An element that lacks details still gets its field, since records, groups and pivot
// tables refer to fields by position.
CacheLayout read_cache_fields(const XmlNode& root, const std::map<std::uint32_t, std::string>& formats,
                              model::PivotCache& cache) {
  CacheLayout layout;
  const std::vector<const XmlNode*> nodes = children(ooxml::node_child(root, "cacheFields"), "cacheField");
  for (const XmlNode* node : nodes) {
    const auto index = static_cast<std::uint32_t>(cache.fields.size());
    model::CacheField field = model::new_cache_field(
        ooxml::decode_xstring(ooxml::node_attr(*node, "name").value_or("")).take());
    field.number_format = number_format_of(node_u32(*node, "numFmtId"), formats);
    if (auto formula = ooxml::node_attr(*node, "formula")) {
      field.formula = trimmed_formula(*formula);
      field.kind = model::CacheFieldKind::number;
    }
    // A calculated field has no values in the records, whatever its databaseField attribute says.
    // Counting it would shift the values of the fields behind it.
    bool database = !field.formula && !reads_false(*node, "databaseField");
    const XmlNode* shared = ooxml::node_child(*node, "sharedItems");
    field.shared_items = read_items(shared);
    // Copied before a group below replaces shared_items, or the records' indices would be looked
    // up among the group's labels.
    layout.decoding.push_back(field.shared_items);
    if (const XmlNode* group = ooxml::node_child(*node, "fieldGroup")) {
      // A group without a base is a group over the field itself.
      const std::uint32_t base = node_u32(*group, "base").value_or(index);
      std::optional<model::GroupKind> kind;
      if (const XmlNode* range = ooxml::node_child(*group, "rangePr")) {
        const bool auto_start = !reads_false(*range, "autoStart");
        const bool auto_end = !reads_false(*range, "autoEnd");
        const std::string_view by = ooxml::node_attr(*range, "groupBy").value_or("range");
        if (by != "range") {
          // With a unit name that is not known, kind stays empty and the field is read as an
          // ungrouped one.
          if (auto unit = model::date_group_by_from_xlsx_name(by)) {
            model::DateRangeGroup date;
            date.by = *unit;
            const auto start = ooxml::node_attr(*range, "startDate");
            const auto end = ooxml::node_attr(*range, "endDate");
            date.start = (start ? parse_xml_date(*start) : std::nullopt).value_or(0);
            date.end = (end ? parse_xml_date(*end) : std::nullopt).value_or(0);
            const double interval = node_f64(*range, "groupInterval").value_or(1);
            // Converting a double outside the target's range is undefined, so the value is clamped
            // before the cast. NaN passes through clamp and needs its own case. An interval of 2.9
            // gives 2, and 0 gives 1.
            date.interval = std::isnan(interval) ? 1
                                                 : static_cast<std::uint32_t>(std::clamp(std::trunc(interval), 1.0, 4294967295.0));
            date.auto_start = auto_start;
            date.auto_end = auto_end;
            kind = date;
          }
        } else {
          kind = model::NumberGroup{node_f64(*range, "startNum").value_or(0), node_f64(*range, "endNum").value_or(0),
                                    node_f64(*range, "groupInterval").value_or(1), auto_start, auto_end};
        }
      } else if (const XmlNode* discrete = ooxml::node_child(*group, "discretePr")) {
        model::ItemsGroup items;
        for (const XmlNode* x : children(discrete, "x")) items.map.push_back(node_u32(*x, "v").value_or(0));
        kind = std::move(items);
      }
      // A group over a field the cache does not have groups nothing.
      if (kind && base < nodes.size()) {
        field.group = model::FieldGroup{base, std::move(*kind)};
        field.shared_items = read_items(ooxml::node_child(*group, "groupItems"));
        // A field grouped from another field's values is derived and takes no place in the
        // records. One grouped over itself still does, and its values decode through
        // layout.decoding.
        if (base != index) database = false;
      }
    }
    // Either the containsDate flag or a single "d" item marks the field. Its values are plain
    // serial numbers by now, so without a format of its own it gets a date format to be shown as
    // dates.
    bool date = shared && reads_true(*shared, "containsDate");
    for (const XmlNode* child : children(shared)) date = date || child->name == "d";
    if (date && !field.number_format) field.number_format = "m/d/yyyy";
    layout.dates.push_back(date);
    if (database) layout.database_fields.push_back(index);
    cache.fields.push_back(std::move(field));
  }
  return layout;
}

// The records part in the plain form writers give it, read in one pass over the bytes without a
// parse tree: elements, attributes, references, white space between elements, comments and
// processing instructions. Anything else (text, CDATA, a DOCTYPE, other spacing inside values,
// a malformed document) answers false, and the event reader takes the part over.
class RecordsScanner {
 public:
  // The scanner keeps a view, and the element names and attribute keys are views into the same
  // text, so the text must outlive the run.
  explicit RecordsScanner(std::string_view text) : text_(text) {}

  // `element(depth, local name, attribute getter)` for every start or empty tag; `end(depth)` for
  // the end of every element at depth 1 (records).
  template <class Element, class End>
  bool run(Element&& element, End&& end) {
    // Checked once for the whole text, so the rest can go byte by byte and copy multi-byte
    // characters unchanged.
    if (text_.find('\0') != std::string_view::npos || platform::valid_utf8_prefix(text_) != text_.size()) return false;
    // The names of the open elements, prefixes included. Its size is the depth given to element(),
    // so the root is at depth 0, a record at 1 and a value at 2.
    std::vector<std::string_view> open;
    bool seen_root = false;
    while (true) {
      skip_space();
      // Input that ends inside an open element, or without a root, answers false. Callbacks may
      // have run by then, so the caller has to discard what they stored.
      if (at_ >= text_.size()) return seen_root && open.empty();
      if (text_[at_] != '<') return false;
      if (starts("<?")) {
        if (!skip_past("?>")) return false;
        continue;
      }
      if (starts("<!--")) {
        if (!skip_past("-->")) return false;
        continue;
      }
      if (starts("</")) {
        at_ += 2;
        const std::string_view name = read_name();
        skip_space();
        if (name.empty() || open.empty() || open.back() != name || !take('>')) return false;
        open.pop_back();
        // The size after the pop is the depth of the element just closed, so 1 means a record has
        // ended.
        if (open.size() == 1) end();
        continue;
      }
      if (starts("<!")) return false;
      ++at_;
      // A second root element is malformed.
      if (open.empty() && seen_root) return false;
      const std::string_view name = read_name();
      if (name.empty()) return false;
      attrs_.clear();
      while (true) {
        const bool spaced = skip_space();
        if (at_ >= text_.size()) return false;
        if (text_[at_] == '/' || text_[at_] == '>') break;
        // White space is required before an attribute; two attributes with nothing between them
        // are malformed XML.
        if (!spaced) return false;
        const std::string_view key = read_name();
        skip_space();
        if (key.empty() || !take('=')) return false;
        skip_space();
        std::string value;
        if (!read_value(value)) return false;
        // A repeated attribute is malformed XML. The linear search is cheap for the few attributes
        // a value carries.
        for (const auto& [other, ignored] : attrs_)
          if (other == key) return false;
        attrs_.emplace_back(key, std::move(value));
      }
      const bool empty = take('/');
      if (!take('>')) return false;
      seen_root = true;
      // The views it returns point into attrs_, which the next tag clears, so a callback must copy
      // what it wants to keep.
      auto attr = [this](std::string_view key) -> std::optional<std::string_view> {
        for (const auto& [name, value] : attrs_)
          if (name == key) return std::string_view(value);
        return std::nullopt;
      };
      element(open.size(), ooxml::local_name(name), attr);
      if (empty) {
        // An empty record has no closing tag to report its end, so end() is called here.
        if (open.size() == 1) end();
      } else {
        open.push_back(name);
      }
      if (!empty_text_follows()) return false;
    }
  }

 private:
  // ASCII names alone are taken. XML allows more letters, and a part that uses them goes to the
  // event reader.
  static bool name_char(char c, bool first) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    return letter || (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
  }
  bool starts(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // The result tells whether there was white space at all, which run() needs between attributes.
  bool skip_space() {
    const std::size_t from = at_;
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
    return at_ > from;
  }
  bool skip_past(std::string_view close) {
    const std::size_t found = text_.find(close, at_);
    if (found == std::string_view::npos) return false;
    at_ = found + close.size();
    return true;
  }
  std::string_view read_name() {
    const std::size_t from = at_;
    while (at_ < text_.size() && name_char(text_[at_], at_ == from)) ++at_;
    return text_.substr(from, at_ - from);
  }
  // Only white space may stand between two tags.
  bool empty_text_follows() {
    const std::size_t from = at_;
    skip_space();
    const bool ok = at_ >= text_.size() || text_[at_] == '<';
    // This only looks ahead; the position goes back for the main loop.
    at_ = from;
    return ok;
  }
  bool read_value(std::string& out) {
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
    const char quote = text_[at_++];
    while (at_ < text_.size() && text_[at_] != quote) {
      const char c = text_[at_];
      // "<" is not allowed in a value. A tab or line break is, but an XML parser turns it into a
      // space, so such values are left to the event reader.
      if (c == '<' || c == '\t' || c == '\r' || c == '\n') return false;
      if (c != '&') {
        out.push_back(c);
        ++at_;
        continue;
      }
      const std::size_t semi = text_.find(';', at_);
      // The longest valid character references, such as &#x10FFFF; with its semicolon 9 bytes
      // after the ampersand, fit well within 12. The limit rejects a stray ampersand whose next
      // semicolon is far away.
      if (semi == std::string_view::npos || semi - at_ > 12) return false;
      const std::string_view ref = text_.substr(at_ + 1, semi - at_ - 1);
      static constexpr std::pair<std::string_view, char> kNamed[] = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      const auto named = std::ranges::find(kNamed, ref, &std::pair<std::string_view, char>::first);
      if (named != std::end(kNamed)) {
        out.push_back(named->second);
      } else if (const auto scalar = ooxml::char_reference(ref)) {
        platform::append_utf8(out, *scalar);
      } else {
        return false;
      }
      at_ = semi + 1;
    }
    return take(quote);
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<std::pair<std::string_view, std::string>> attrs_;
};

// One record's values as its elements arrive, database fields in order.
class RecordBuilder {
 public:
  // record_ has one slot for each cache field and is reused from record to record, so the fields
  // must have been read before a builder is made. The layout and the cache are held by reference
  // and must outlive it.
  RecordBuilder(const CacheLayout& layout, model::PivotCache& cache)
      : layout_(layout), cache_(cache), record_(cache.fields.size()) {}
  void begin() {
    // Fields without a value in this record, such as calculated ones, stay blank. Without the fill
    // they would carry the previous record's values.
    std::ranges::fill(record_, PivotItem::blank());
    position_ = 0;
  }
  template <class Attr>
  void value(std::string_view name, const Attr& attr) {
    // Values beyond the last database field are ignored.
    if (position_ < layout_.database_fields.size()) {
      const std::uint32_t field = layout_.database_fields[position_];
      if (name == "x") {
        const auto v = attr("v");
        // An index without a readable v counts as 0. One past the end of the shared items leaves
        // the blank that begin() put there.
        const std::uint32_t at = (v ? ooxml::parse_u32(*v) : std::nullopt).value_or(0);
        const auto& items = layout_.decoding[field];
        if (at < items.size()) record_[field] = items[at];
      } else if (auto item = read_item(name, attr)) {
        record_[field] = std::move(*item);
      }
    }
    // Moves on even when the element could not be read, so that the values behind it still land in
    // their own fields.
    ++position_;
  }
  void finish() {
    // Stops the cache from growing once the cap is reached, although the rest of the part is still
    // scanned. read_cache_records then reports the excess through too_large().
    if (too_large()) return;
    cache_.records.push_back(std::span<const PivotItem>(record_));
  }
  // Asks whether one more record would pass the cap. With 16 database fields it turns true once
  // 1,000,000 records are stored, since 1,000,001 times 16 is above 16,000,000. A cache without
  // database fields counts one value for each record, so its record count is bounded too.
  bool too_large() const {
    return std::uint64_t{cache_.records.size() + 1} * std::max<std::size_t>(layout_.database_fields.size(), 1) >
           kMaxPivotRecordValues;
  }

 private:
  const CacheLayout& layout_;
  model::PivotCache& cache_;
  std::vector<PivotItem> record_;
  std::size_t position_ = 0;
};

// The records part without a parse tree: a million records never become one. False when the
// records hold more values than the model takes from a file.
std::expected<bool, ooxml::ReadError> read_cache_records(std::string_view bytes, std::string_view part,
                                                         const CacheLayout& layout,
                                                         model::PivotCache& cache) {
  // The count attribute is a claim by the file, so the reservation is bounded by the part's size
  // as well: an 800-byte part reserves room for at most 100 records, whatever it claims. The limit
  // affects the reservation and not how many records are read.
  const std::size_t reserve_limit = std::min(kMaxReservedRecords, bytes.size() / 8);
  {
    RecordBuilder builder(layout, cache);
    bool in_record = false;
    const bool scanned = RecordsScanner(bytes).run(
        [&](std::size_t depth, std::string_view name, const auto& attr) {
          if (depth == 0) {
            const auto count = attr("count");
            if (auto n = count ? ooxml::parse_u64(*count) : std::nullopt)
              cache.records.reserve(std::min<std::uint64_t>(*n, reserve_limit));
          } else if (depth == 1) {
            // A depth 1 element with another name clears the flag, so its children are not taken
            // for values and its end stores nothing.
            in_record = name == "r";
            if (in_record) builder.begin();
          } else if (depth == 2 && in_record) {
            builder.value(name, attr);
          }
        },
        [&] {
          if (in_record) builder.finish();
          in_record = false;
        });
    if (scanned) return !builder.too_large();
    // The scan may have stored records before it met something it does not take. The event reader
    // starts from the beginning, so they would appear twice.
    cache.records.clear();
  }
  auto reader = ooxml::XmlReader::open(std::string(bytes));
  if (!reader) return std::unexpected(ooxml::ReadError::xml(std::move(reader.error()), part));
  // A new builder, since the scan may have stopped in the middle of a record. depth below counts
  // the open elements the loop has entered; elements it skips are not counted.
  RecordBuilder builder(layout, cache);
  std::size_t depth = 0;
  bool in_record = false;
  while (true) {
    auto event = reader->next();
    if (!event) return std::unexpected(ooxml::ReadError::xml(std::move(event.error()), part));
    if (event->kind == ooxml::XmlEventKind::Eof) return !builder.too_large();
    const bool start = event->kind == ooxml::XmlEventKind::Start;
    if (event->kind == ooxml::XmlEventKind::End) {
      // Inside a record depth is 2, so this end tag closes the record itself; the ends of its
      // values were consumed by skip_element.
      if (in_record && depth == 2) builder.finish();
      in_record = in_record && depth != 2;
      --depth;
      continue;
    }
    if (!start && event->kind != ooxml::XmlEventKind::Empty) continue;
    const ooxml::XmlTag& tag = event->tag;
    if (depth == 0) {
      if (auto count = ooxml::attr_u64(tag, "count")) cache.records.reserve(std::min<std::uint64_t>(*count, reserve_limit));
    } else if (depth == 1 && tag.local_name() == "r") {
      builder.begin();
      in_record = start;
      // An empty record element has no end event, so it is finished at once, with all its fields
      // blank.
      if (!start) builder.finish();
    } else {
      if (depth == 2 && in_record)
        builder.value(tag.local_name(), [&](std::string_view name) { return ooxml::start_tag_attr(tag, name); });
      // Reached for values and for elements other than records. Their content is skipped, so depth
      // must not go up for them.
      if (start) reader->skip_element();
      continue;
    }
    if (start) ++depth;
  }
}

// A calculated item names its field and item through the first reference of its pivot area. It has
// to run after read_cache_fields, because both indices are checked against the fields and their
// shared items; a formula that points outside them is dropped.
void read_calculated_items(const XmlNode& root, model::PivotCache& cache) {
  for (const XmlNode* node : children(ooxml::node_child(root, "calculatedItems"), "calculatedItem")) {
    const auto formula = ooxml::node_attr(*node, "formula");
    const XmlNode* area = ooxml::node_child(*node, "pivotArea");
    const XmlNode* references = area ? ooxml::node_child(*area, "references") : nullptr;
    const XmlNode* reference = references ? ooxml::node_child(*references, "reference") : nullptr;
    const auto field = reference ? node_u32(*reference, "field") : std::nullopt;
    if (!formula || !field) continue;
    const XmlNode* x = ooxml::node_child(*reference, "x");
    const std::uint32_t item = x ? node_u32(*x, "v").value_or(0) : 0;
    if (*field >= cache.fields.size() || item >= cache.fields[*field].shared_items.size()) continue;
    cache.calculated_items.push_back({*field, item, trimmed_formula(*formula)});
  }
}

// What one `pivotField` element says of its field.
struct PivotFieldXml {
  // Shared item indices in the order the field lists them. Other parts of the definition give a
  // position in this list, which has to be mapped: with items 2, 0, 1, position 0 means shared
  // item 2.
  std::vector<std::uint32_t> items;
  model::AxisField axis;
  // multiple and fill_down have no place in AxisField. They wait here until read_table_definition
  // and read_options turn them into a page selection and a table option.
  bool multiple = false;
  bool fill_down = false;
};

PivotFieldXml read_pivot_field(const XmlNode& node, std::uint32_t index, const model::PivotCache& cache) {
  PivotFieldXml out;
  out.axis.field = index;
  // A pivot field beyond the cache's fields gets n = 0, so its items are all rejected below and no
  // index out of range reaches the model.
  const std::size_t n = index < cache.fields.size() ? cache.fields[index].shared_items.size() : 0;
  for (const XmlNode* item : children(ooxml::node_child(node, "items"), "item")) {
    const auto t = ooxml::node_attr(*item, "t");
    // Items of another type stand for subtotal and total lines and not for a value; an absent type
    // means data.
    if (t && *t != "data") continue;
    const auto x = node_u32(*item, "x");
    if (!x || *x >= n) continue;
    out.items.push_back(*x);
    if (reads_true(*item, "h")) out.axis.hidden_items.insert(*x);
    if (reads_false(*item, "sd")) out.axis.collapsed_items.insert(*x);
  }
  // outline is tested first, so a field with both outline and compact off is tabular. With compact
  // alone off it is in outline form, and with neither off it keeps the model's default layout.
  if (reads_false(node, "outline")) {
    out.axis.layout = model::PivotLayout::tabular;
  } else if (reads_false(node, "compact")) {
    out.axis.layout = model::PivotLayout::outline;
  }
  std::vector<model::AggFunc> functions;
  for (const auto& [name, value] : node.attributes) {
    const auto func = subtotal_attr_func(name);
    if (func && ooxml::attr_bool(value) == true) functions.push_back(*func);
  }
  // The functions found above count just when the default subtotal is off. With it off and none
  // named, the field shows no subtotals; otherwise the AxisField keeps its default.
  if (reads_false(node, "defaultSubtotal")) {
    if (functions.empty()) {
      out.axis.subtotals = model::SubtotalsNone{};
    } else {
      out.axis.subtotals = model::SubtotalsCustom{std::move(functions)};
    }
  }
  const std::string_view sort_type = ooxml::node_attr(node, "sortType").value_or("");
  std::optional<std::uint32_t> by_data;
  if (const XmlNode* scope = ooxml::node_child(node, "autoSortScope")) {
    const XmlNode* area = ooxml::node_child(*scope, "pivotArea");
    const XmlNode* references = area ? ooxml::node_child(*area, "references") : nullptr;
    for (const XmlNode* reference : children(references, "reference")) {
      // A sort scope may hold several references. The one to the data field tells which value to
      // sort by, and a missing index means the first.
      if (ooxml::node_attr(*reference, "field") != kDataReferenceField) continue;
      const XmlNode* x = ooxml::node_child(*reference, "x");
      by_data = x ? node_u32(*x, "v").value_or(0) : 0;
      break;
    }
  }
  // The value sort comes first, because a field sorted by a value also carries the plain ascending
  // or descending type.
  if (by_data && (sort_type == "descending" || sort_type == "ascending")) {
    out.axis.sort = model::SortByValue{*by_data, sort_type == "descending"};
  } else if (sort_type == "ascending") {
    out.axis.sort = model::SortAscending{};
  } else if (sort_type == "descending") {
    out.axis.sort = model::SortDescending{};
  } else if (!out.items.empty()) {
    // Without a sort type, the listed order is compared with the one field_items gives for a fresh
    // table with this field on its rows. A difference means the order was set by hand and is
    // stored; equal orders leave the field without a manual sort.
    model::PivotTable scratch = model::new_pivot_table(0, "", cache.id, 0, 0);
    scratch.rows.push_back(model::AxisField{.field = index});
    if (out.items != model::field_items(scratch, cache.fields, index))
      out.axis.sort = model::SortManual{out.items};
  }
  out.axis.show_all_items = node_bool(node, "showAll").value_or(true) != false;
  out.axis.subtotal_bottom = reads_false(node, "subtotalTop");
  out.axis.insert_blank_row = reads_true(node, "insertBlankRow");
  out.multiple = reads_true(node, "multipleItemSelectionAllowed");
  const XmlNode* x14 = find_ext_child(node, kFillDownExtUri, "pivotField");
  out.fill_down = x14 && reads_true(*x14, "fillDownLabels");
  return out;
}

// Takes one optional sign and then digits alone. The sign is cut off before the unsigned parse,
// and a magnitude above the int64 maximum is refused, so negating the value cannot overflow.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  text = platform::trim_white_space(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto magnitude = ooxml::parse_u64(text);
  if (!magnitude || text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }) ||
      *magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return negative ? -value : value;
}

// Picks the axis settings of the fields in the order the list names them. The entry -2 stands for
// the values and not for a field, so it yields a position and no AxisField: with 3, -2, 5 the
// result is fields 3 and 5, and values_position is 1.
std::vector<model::AxisField> read_axis_fields(const std::vector<PivotFieldXml>& fields, const XmlNode* list,
                                               std::optional<std::uint32_t>& values_position) {
  std::vector<model::AxisField> out;
  std::uint32_t position = 0;
  for (const XmlNode* field : children(list, "field")) {
    const auto x = ooxml::node_attr(*field, "x");
    const auto value = x ? parse_i64(*x) : std::nullopt;
    if (value == -2) {
      values_position = position;
    } else if (value && *value >= 0 && static_cast<std::uint64_t>(*value) < fields.size()) {
      out.push_back(fields[static_cast<std::size_t>(*value)].axis);
    }
    ++position;
  }
  return out;
}

// Tries the label, date, value and top names in turn and takes the first match. The number found
// for a name is cast straight to the operator's enum, so the name tables have to agree with those
// enums. A type in none of them gives nullopt, and read_filters drops the filter.
std::optional<model::PivotFilter> pivot_filter_from_xlsx(std::string_view type, std::string text1,
                                                         std::string text2, double value1, double value2,
                                                         std::uint32_t data, bool bottom) {
  if (auto op = find_name(kLabelFilterTypes, type))
    return model::LabelFilter{static_cast<model::PivotLabelOp>(*op), std::move(text1), std::move(text2)};
  if (auto op = find_name(kDateFilterTypes, type))
    return model::DateFilter{static_cast<model::PivotDateOp>(*op), value1, value2};
  if (auto op = find_name(kValueFilterTypes, type))
    return model::ValueFilter{static_cast<model::PivotValueOp>(*op), data, value1, value2};
  if (auto by = find_name(kTopFilterTypes, type))
    return model::TopFilter{data, bottom, value1, static_cast<model::PivotTopBy>(*by)};
  return std::nullopt;
}

// Needs table.rows and table.cols filled in, because a filter is stored on the axis field it
// belongs to. One for a field on neither axis is dropped, and a later one for the same field
// replaces the earlier.
void read_filters(const XmlNode& root, model::PivotTable& table) {
  for (const XmlNode* node : children(ooxml::node_child(root, "filters"), "filter")) {
    const auto field = node_u32(*node, "fld");
    const auto type_attr = ooxml::node_attr(*node, "type");
    if (!field || !type_attr) continue;
    std::string_view type = *type_attr;
    const XmlNode* auto_filter = ooxml::node_child(*node, "autoFilter");
    const XmlNode* column = auto_filter ? ooxml::node_child(*auto_filter, "filterColumn") : nullptr;
    std::vector<double> customs;
    const XmlNode* custom_list = column ? ooxml::node_child(*column, "customFilters") : nullptr;
    for (const XmlNode* custom : children(custom_list, "customFilter"))
      if (auto v = node_f64(*custom, "val")) customs.push_back(*v);
    double value1 = customs.empty() ? 0 : customs[0];
    const double value2 = customs.size() < 2 ? 0 : customs[1];
    bool bottom = false;
    if (const XmlNode* top = column ? ooxml::node_child(*column, "top10") : nullptr) {
      // For a top or bottom filter the count comes from top10 and replaces whatever the custom
      // filters gave, with 10 as the default.
      value1 = node_f64(*top, "val").value_or(10);
      bottom = reads_false(*top, "top");
      // The type is the same word for a number of items and for a percentage; the percent flag on
      // top10 tells them apart.
      if (type == "count" && reads_true(*top, "percent")) type = "percent";
    }
    auto filter = pivot_filter_from_xlsx(type, std::string(ooxml::node_attr(*node, "stringValue1").value_or("")),
                                         std::string(ooxml::node_attr(*node, "stringValue2").value_or("")),
                                         value1, value2, node_u32(*node, "iMeasureFld").value_or(0), bottom);
    if (!filter) continue;
    for (auto* list : {&table.rows, &table.cols}) {
      auto axis = std::ranges::find_if(*list, [&](const model::AxisField& a) { return a.field == *field; });
      if (axis == list->end()) continue;
      // The filter is moved from here, so the loop must stop at the first match.
      axis->filter = std::move(filter);
      break;
    }
  }
}

// The model stores the items to show while the file marks those to hide, so this is the complement
// within the field's listed items.
std::set<std::uint32_t> visible_items(const PivotFieldXml& field) {
  std::set<std::uint32_t> out;
  for (const std::uint32_t item : field.items)
    if (!field.axis.hidden_items.contains(item)) out.insert(item);
  return out;
}

// Builds the "show values as" setting of one data field. The base item is a position in the base
// field's item list and is mapped to its shared item; a position out of range leaves the default
// base item.
model::ShowAs read_show_as(const XmlNode& node, const std::vector<PivotFieldXml>& fields) {
  using Mode = model::ShowAsMode;
  model::ShowAs show;
  show.base_field = node_u32(node, "baseField").value_or(0);
  const std::uint32_t base_item = node_u32(node, "baseItem").value_or(0);
  if (base_item == kBaseItemNext) {
    show.base_item.kind = model::BaseItem::Kind::next;
  } else if (base_item != kBaseItemPrevious && show.base_field < fields.size() &&
             base_item < fields[show.base_field].items.size()) {
    show.base_item = {model::BaseItem::Kind::item, fields[show.base_field].items[base_item]};
  }
  const XmlNode* x14 = find_ext_child(node, kDataFieldExtUri, "dataField");
  const std::string_view x14_mode = x14 ? ooxml::node_attr(*x14, "pivotShowAs").value_or("") : "";
  const std::string_view mode = ooxml::node_attr(node, "showDataAs").value_or("");
  show.mode = Mode::normal;
  bool found = false;
  // The extension's spelling goes first, since it can name modes that the plain attribute has no
  // word for. If it is absent or unknown, the next loop tries showDataAs. The index into the table
  // is cast to the mode, so the table must keep the enum's order.
  for (std::size_t i = 0; i < kShowAsSpellings.size() && !x14_mode.empty(); ++i) {
    if (kShowAsSpellings[i].pivot_show_as == x14_mode) {
      show.mode = static_cast<Mode>(i);
      found = true;
    }
  }
  for (std::size_t i = 0; i < kShowAsSpellings.size() && !found && !mode.empty(); ++i)
    if (kShowAsSpellings[i].show_data_as == mode) show.mode = static_cast<Mode>(i);
  return show;
}

void read_data_fields(const XmlNode& root, const std::vector<PivotFieldXml>& fields,
                      const model::PivotCache& cache, const std::map<std::uint32_t, std::string>& formats,
                      model::PivotTable& table) {
  for (const XmlNode* node : children(ooxml::node_child(root, "dataFields"), "dataField")) {
    const auto field = node_u32(*node, "fld");
    if (!field) continue;
    model::DataField data;
    data.field = *field;
    // The distinct count is read from an extension of our own and wins over the subtotal
    // attribute. An unknown subtotal name falls back to sum.
    const XmlNode* own = find_ext_child(*node, kOwnPivotExtUri, "dataField");
    if (own && reads_true(*own, "distinctCount")) {
      data.func = model::AggFunc::distinct_count;
    } else {
      data.func = model::agg_func_from_xlsx_name(ooxml::node_attr(*node, "subtotal").value_or("sum"))
                      .value_or(model::AggFunc::sum);
    }
    data.show_as = read_show_as(*node, fields);
    data.number_format = number_format_of(node_u32(*node, "numFmtId"), formats);
    data.name = std::string(ooxml::node_attr(*node, "name").value_or(""));
    // A name equal to the one the model would generate is not a name the user chose. It is
    // cleared, so the display name keeps following the field and function.
    model::DataField unnamed = data;
    unnamed.name.clear();
    if (data.name == model::pivot_field_display_name(unnamed, cache.fields)) data.name.clear();
    table.values.push_back(std::move(data));
  }
}

// Runs after the axes are read, because the repeated labels and the values position depend on
// table.rows and table.cols. It starts from the model's defaults and then applies what the root
// element says.
void read_options(const XmlNode& root, const std::vector<PivotFieldXml>& fields,
                  std::optional<std::uint32_t> row_values, std::optional<std::uint32_t> col_values,
                  model::PivotTable& table) {
  model::PivotOptions& options = table.options;
  options = model::default_pivot_options();
  options.grand_total_rows = !reads_false(root, "rowGrandTotals");
  options.grand_total_cols = !reads_false(root, "colGrandTotals");
  options.values_in = reads_true(root, "dataOnRows") ? model::ValuesIn::rows : model::ValuesIn::columns;
  options.empty_as = std::string(ooxml::node_attr(root, "missingCaption").value_or(""));
  if (reads_true(root, "showError")) options.error_as = std::string(ooxml::node_attr(root, "errorCaption").value_or(""));
  options.show_field_headers = !reads_false(root, "showHeaders");
  options.row_header_caption = std::string(ooxml::node_attr(root, "rowHeaderCaption").value_or(""));
  options.col_header_caption = std::string(ooxml::node_attr(root, "colHeaderCaption").value_or(""));
  options.grand_total_caption = std::string(ooxml::node_attr(root, "grandTotalCaption").value_or(""));
  // "Values" is what every writer puts when the user gave none.
  options.data_caption = std::string(ooxml::node_attr(root, "dataCaption").value_or(""));
  if (options.data_caption == "Values") options.data_caption.clear();
  // The cast to 8 bits would wrap a large indent, so it is capped at 127 first.
  options.compact_rows_indent = static_cast<std::uint8_t>(std::min<std::uint32_t>(node_u32(root, "indent").value_or(1), 127));
  // The file sets this for single fields, the model for the whole table: one row field that
  // repeats its labels switches it on.
  options.repeat_labels = std::ranges::any_of(table.rows, [&](const model::AxisField& axis) {
    return axis.field < fields.size() && fields[axis.field].fill_down;
  });
  const std::optional<std::uint32_t> position = row_values ? row_values : col_values;
  const std::size_t axis_count = options.values_in == model::ValuesIn::rows ? table.rows.size() : table.cols.size();
  // A position at or past the end of the axis is left unset. With two row fields and the values
  // listed last, the position is 2 and the axis count 2, so nothing is stored.
  if (position && *position < axis_count) options.values_position = position;
  if (const XmlNode* style = ooxml::node_child(root, "pivotTableStyleInfo")) {
    if (auto name = ooxml::node_attr(*style, "name")) options.style = std::string(*name);
    options.row_headers_bold = !reads_false(*style, "showRowHeaders");
    options.col_headers_bold = !reads_false(*style, "showColHeaders");
    options.banded = reads_true(*style, "showRowStripes");
    options.banded_cols = reads_true(*style, "showColStripes");
  }
}

// Fills the table from its definition. The pivot fields come first, since everything after them
// refers to a field by its position there, and the axes come before the filters, which are stored
// on them.
void read_table_definition(const XmlNode& root, const model::PivotCache& cache,
                           const std::map<std::uint32_t, std::string>& formats, model::PivotTable& table) {
  std::vector<PivotFieldXml> fields;
  for (const XmlNode* node : children(ooxml::node_child(root, "pivotFields"), "pivotField"))
    fields.push_back(read_pivot_field(*node, static_cast<std::uint32_t>(fields.size()), cache));
  std::optional<std::uint32_t> row_values, col_values;
  table.rows = read_axis_fields(fields, ooxml::node_child(root, "rowFields"), row_values);
  table.cols = read_axis_fields(fields, ooxml::node_child(root, "colFields"), col_values);
  read_filters(root, table);
  for (const XmlNode* node : children(ooxml::node_child(root, "pageFields"), "pageField")) {
    const auto field = node_u32(*node, "fld");
    if (!field) continue;
    model::PageField page{*field, std::nullopt};
    const PivotFieldXml* own = *field < fields.size() ? &fields[*field] : nullptr;
    if (const auto item = node_u32(*node, "item")) {
      // A single selected item is a position in the field's item list and is translated to a
      // shared item index. If the position is out of range, the page field stays without a
      // selection.
      if (own && *item < own->items.size()) page.selected = std::set<std::uint32_t>{own->items[*item]};
    } else if (own && own->multiple && !own->axis.hidden_items.empty()) {
      page.selected = visible_items(*own);
    }
    table.filters.push_back(std::move(page));
  }
  // Has to run after the rows, columns and page fields are filled, as it searches all three.
  auto placed = [&](std::uint32_t i) {
    auto on = [i](const auto& list) { return std::ranges::any_of(list, [i](const auto& e) { return e.field == i; }); };
    return on(table.rows) || on(table.cols) || on(table.filters);
  };
  // A field may hide items without being on the table at all. Its choice would have no AxisField
  // to live on, so it becomes a field filter.
  for (std::uint32_t i = 0; i < fields.size(); ++i) {
    if (placed(i) || fields[i].axis.hidden_items.empty()) continue;
    table.field_filters.push_back({i, visible_items(fields[i])});
  }
  read_data_fields(root, fields, cache, formats, table);
  read_options(root, fields, row_values, col_values, table);
}

void keep_pivot_table_raw(std::string_view bytes, std::string reason, model::PivotTable& table) {
  table.raw = model::RawPivotXml{std::move(reason), platform::decode_utf8(platform::as_bytes(bytes)), std::nullopt};
}

ooxml::PendingWarning sheet_warning(std::string_view key, const PivotSheet& sheet) {
  return ooxml::warn_arg(ooxml::warning(key), "sheet", sheet.name);
}

// The records are in their caches now (or in their kept text), so the parts' bytes go before
// the tables are rendered; a part that a pivot table relationship leads to as well is kept.
void release_read_parts(ooxml::Package& package, std::set<ooxml::PartName, ooxml::PartNameLess> parts,
                        std::span<const PivotSheet> sheets) {
  // Takes parts out of the set that a pivot table relationship also names. read_pivots parses
  // those parts afterwards and would find them empty.
  for (const PivotSheet& sheet : sheets) {
    const ooxml::Relationships* rels = ooxml::part_relationships(package, sheet.part);
    if (!rels) continue;
    for (const ooxml::Relationship& rel : *rels) {
      if (rel.type != kPivotTableRelType || rel.external) continue;
      if (auto name = ooxml::resolve_target(sheet.part, rel.target)) parts.erase(*name);
    }
  }
  for (ooxml::Part& part : package.parts)
    if (parts.contains(part.name)) std::string().swap(part.data);
}

}  // namespace

// Turns a date such as 2024-01-15T12:30:00 into a serial number. Year, month and day must be
// digits with an optional sign, where the year takes no minus; the time is optional.
std::optional<double> parse_xml_date(std::string_view text) {
  const std::size_t t = text.find('T');
  const std::string_view date = text.substr(0, t);
  std::int64_t parts[3];
  std::size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    if (at > date.size()) return std::nullopt;
    // From the second piece on, the search starts one character later, so a minus sign in front of
    // a month or day belongs to the piece and is not taken for the separator.
    const std::size_t dash = k == 0 ? date.find('-', at) : date.find('-', at + 1);
    std::string_view piece = date.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at);
    if (k < 2 && dash == std::string_view::npos) return std::nullopt;
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || (k > 0 && piece.front() == '-'))) {
      negative = piece.front() == '-';
      piece.remove_prefix(1);
    }
    if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const auto value = ooxml::parse_u64(piece);
    if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    parts[k] = negative ? -static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value);
    at = dash == std::string_view::npos ? date.size() + 1 : dash + 1;
  }
  // Each piece may be as large as an int64, and the products below would overflow 64 bits; 128
  // bits hold them.
  const __int128 year = parts[0], month = parts[1], day = parts[2];
  // Division in C++ rounds toward zero. Rounding down is needed for a year before 0, which January
  // of year 0 already gives below.
  auto floor_div = [](__int128 a, __int128 b) { return a / b - ((a % b != 0 && ((a < 0) != (b < 0))) ? 1 : 0); };
  // Years are counted from March, so that the leap day is the last day of its year. 2024-01-15
  // becomes year 2023 with mp 10: era 5, yoe 23, and n is 730485 + 8395 + 5 - 0 + 306 + 15 =
  // 739206.
  const __int128 y = month < 3 ? year - 1 : year;
  const __int128 era = floor_div(y, 400);
  const __int128 yoe = y - 400 * era;
  const __int128 mp = (month + 9) % 12;
  const __int128 n = 146097 * era + 365 * yoe + yoe / 4 - yoe / 100 + floor_div(153 * mp + 2, 5) + day;
  // The serial system counts a February 29 in 1900 that did not exist, so days before March 1 are
  // one lower. 1900-03-01 gives 61 and the day before it 59, with 60 left out; 2024-01-15 gives
  // 739206 - 693900 = 45306.
  double serial = static_cast<double>(n - 693900 >= 61 ? n - 693900 : n - 693901);
  if (t != std::string_view::npos) {
    std::string_view time = text.substr(t + 1);
    while (!time.empty() && time.back() == 'Z') time.remove_suffix(1);
    // Missing minutes or seconds count as zero. 12:30:00 adds 45000 / 86400, about 0.5208 of a
    // day.
    double hms[3] = {0, 0, 0};
    int kept = 0;
    while (kept < 3) {
      const std::size_t colon = time.find(':');
      if (auto value = ooxml::parse_f64(time.substr(0, colon))) hms[kept++] = *value;
      if (colon == std::string_view::npos) break;
      time.remove_prefix(colon + 1);
    }
    serial += (hms[0] * 3600 + hms[1] * 60 + hms[2]) / 86400;
  }
  return serial;
}

// Works in three passes whose order matters: caches go into the workbook first, then the sheets'
// tables, which look their cache up there, and last the refreshes. A missing part costs a warning
// and is passed over, while a malformed one ends the import with an error.
std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read_pivots(
    ooxml::Package& package, const ooxml::PartName& workbook_part, model::Workbook& workbook,
    std::span<const PivotCacheEntry> entries, const std::map<std::uint32_t, std::string>& formats,
    std::span<const PivotSheet> sheets, const MarkRead& mark_read) {
  std::vector<ooxml::PendingWarning> warnings;
  std::vector<model::PivotCache> caches;
  // Maps a definition part to its cache id, for tables that name their cache through a
  // relationship and not by id.
  std::map<ooxml::PartName, std::uint32_t, ooxml::PartNameLess> cache_parts;
  std::set<ooxml::PartName, ooxml::PartNameLess> records_parts;
  const ooxml::Relationships* book_rels = ooxml::part_relationships(package, workbook_part);
  for (const PivotCacheEntry& entry : entries) {
    auto missing = [&] {
      warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.pivotCache.missing"), "id", std::to_string(entry.cache_id)));
    };
    const ooxml::Relationship* rel = book_rels ? ooxml::find_relationship(*book_rels, entry.relationship_id) : nullptr;
    if (!rel || rel->external) {
      missing();
      continue;
    }
    auto name = ooxml::resolve_target(workbook_part, rel->target);
    if (!name) return std::unexpected(ooxml::ReadError::package(std::move(name.error())));
    const ooxml::Part* part = ooxml::find_part(package, *name);
    if (!part) {
      missing();
      continue;
    }
    mark_read(*name);
    auto root = ooxml::parse_xml_tree(part->data, name->view());
    if (!root) return std::unexpected(ooxml::ReadError::package(std::move(root.error())));
    const ooxml::Part* records = nullptr;
    std::optional<ooxml::PartName> records_name;
    if (auto target = ooxml::relationship_by_type(package, *name, kPivotCacheRecordsRelType)) {
      if ((records = ooxml::find_part(package, *target))) {
        records_name = *target;
        records_parts.insert(*target);
        mark_read(*target);
      }
    }
    model::PivotCache cache;
    cache.id = entry.cache_id;
    read_source(*root, cache);
    std::optional<std::string> reason;
    // A source other than a worksheet, a worksheet type without its source element, or an OLAP
    // cache cannot be taken into the model. The reason set here sends the cache down the read-only
    // path and also goes into the warning.
    if (const XmlNode* source = ooxml::node_child(*root, "cacheSource")) {
      const auto type = ooxml::node_attr(*source, "type");
      if (!type || *type == "worksheet") {
        if (!ooxml::node_child(*source, "worksheetSource")) {
          reason = "no worksheet source";
        } else if (ooxml::node_child(*root, "cacheHierarchies")) {
          reason = "OLAP cache";
        }
      } else {
        reason = std::string(*type) + " source";
      }
    }
    std::optional<CacheLayout> layout;
    if (!reason) {
      // The records can be decoded only with the layout, so the fields are read first.
      layout = read_cache_fields(*root, formats, cache);
      if (records) {
        auto read = read_cache_records(records->data, records_name->view(), *layout, cache);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) {
          reason = "more than " + std::to_string(kMaxPivotRecordValues) + " record values";
          // Drops what was read up to the cap, so the cache does not hold part of its records next
          // to the full kept text.
          cache.fields.clear();
          cache.records.clear();
        }
      }
    }
    if (reason) {
      std::optional<std::string> kept_records;
      if (records) kept_records = platform::decode_utf8(platform::as_bytes(records->data));
      // The kept text is copied out of the package here, before release_read_parts empties the
      // records parts.
      cache.raw = model::RawPivotXml{*reason, platform::decode_utf8(platform::as_bytes(part->data)), std::move(kept_records)};
      warnings.push_back(ooxml::warn_arg(ooxml::warn_arg(ooxml::warning("xlsx.pivotCache.unsupported"), "id",
                                                         std::to_string(entry.cache_id)),
                                         "reason", *reason));
    } else {
      read_calculated_items(*root, cache);
      // Inference runs first and the date kind is set over it, because dates were stored as
      // numbers and cannot be told from them by value. layout is set on this path, as it is
      // skipped just when there was a reason.
      model::infer_field_kinds(cache);
      for (std::size_t f = 0; f < cache.fields.size(); ++f)
        if (layout->dates[f]) cache.fields[f].kind = model::CacheFieldKind::date;
    }
    caches.push_back(std::move(cache));
    cache_parts.insert_or_assign(*name, entry.cache_id);
  }

  // Moved, not copied: a cache's records can be the largest thing the file holds.
  model::set_pivot_caches(workbook, std::move(caches));
  // Must wait until the loop above has read all the caches, and comes before the tables are
  // installed to keep peak memory down.
  release_read_parts(package, records_parts, sheets);

  std::uint32_t next_id = 1;
  // A set, so a cache shared by several tables is refreshed once.
  std::set<std::uint32_t> refresh;
  for (const PivotSheet& sheet : sheets) {
    std::vector<model::PivotTable> tables;
    const ooxml::Relationships* rels = ooxml::part_relationships(package, sheet.part);
    for (const ooxml::Relationship& rel : rels ? *rels : ooxml::Relationships{}) {
      if (rel.type != kPivotTableRelType || rel.external) continue;
      auto name = ooxml::resolve_target(sheet.part, rel.target);
      if (!name) return std::unexpected(ooxml::ReadError::package(std::move(name.error())));
      const ooxml::Part* part = ooxml::find_part(package, *name);
      if (!part) {
        warnings.push_back(sheet_warning("xlsx.pivot.partMissing", sheet));
        continue;
      }
      mark_read(*name);
      auto root = ooxml::parse_xml_tree(part->data, name->view());
      if (!root) return std::unexpected(ooxml::ReadError::package(std::move(root.error())));
      std::optional<std::uint32_t> cache_id = node_u32(*root, "cacheId");
      if (!cache_id) {
        // The table's own relationship to a definition part stands in for a missing cacheId.
        if (auto definition = ooxml::relationship_by_type(package, *name, kPivotCacheDefinitionRelType)) {
          if (auto found = cache_parts.find(*definition); found != cache_parts.end()) cache_id = found->second;
        }
      }
      const model::PivotCache* cache = model::find_pivot_cache(workbook, cache_id.value_or(0));
      if (!cache) {
        warnings.push_back(sheet_warning("xlsx.pivot.noCache", sheet));
        continue;
      }
      const std::string table_name(ooxml::node_attr(*root, "name").value_or("PivotTable"));
      model::CellRect at{};
      std::uint32_t top = 0;
      if (const XmlNode* location = ooxml::node_child(*root, "location")) {
        const auto ref = ooxml::node_attr(*location, "ref");
        if (auto rect = ref ? ooxml::parse_a1_range(*ref) : std::nullopt) at = *rect;
        top = at.r0;
        const std::uint32_t pages = node_u32(*location, "rowPageCount").value_or(0);
        // The location leaves out the page fields above the table, which take one row each plus an
        // empty one. With at.r0 at 5 and two page rows the top is 5 - 2 - 1 = 2; without enough
        // rows above it is 0. The sum is made in 64 bits so that a huge page count cannot wrap.
        if (pages != 0) top = at.r0 >= std::uint64_t{pages} + 1 ? at.r0 - pages - 1 : 0;
      }
      model::PivotTable table = model::new_pivot_table(next_id, table_name, cache->id, top, at.c0);
      table.location = {top, at.c0, at.r1, at.c1};
      std::optional<std::string> reason;
      if (cache->raw) {
        // A table cannot be computed without its cache's fields and records, so it shares the
        // read-only state of a kept cache.
        reason = "its cache";  // the warning adds "not supported"
      } else if (ooxml::node_child(*root, "pivotHierarchies")) {
        reason = "OLAP";
      } else {
        read_table_definition(*root, *cache, formats, table);
        // Indices such as a data field's are stored unchecked by the readers, so the finished
        // table is checked against the cache. One that fails is kept as its XML.
        if (auto checked = model::check_pivot_fields(table, *cache); !checked)
          reason = "unreadable definition (" + checked.error().message() + ")";
      }
      if (reason) {
        keep_pivot_table_raw(part->data, *reason, table);
        ooxml::PendingWarning warning = sheet_warning("xlsx.pivot.unsupported", sheet);
        ooxml::warn_arg(warning, "name", table.name);
        ooxml::warn_arg(warning, "reason", *reason);
        warnings.push_back(std::move(warning));
      }
      // A kept cache is excluded, since its fields and records are not in the model.
      if (cache->refresh_on_load && !cache->raw) refresh.insert(cache->id);
      tables.push_back(std::move(table));
      // Ids run on across the sheets, so they are distinct in the whole workbook.
      ++next_id;
    }
    if (tables.empty()) continue;
    if (auto installed = model::set_sheet_pivots(workbook, sheet.id, std::move(tables), model::PivotCells::Written);
        !installed) {
      warnings.push_back(ooxml::warn_arg(sheet_warning("xlsx.pivot.dropped", sheet), "error",
                                         installed.error().message()));
    }
  }
  // Runs after the tables of all sheets are in place, since a cache may serve tables on several of
  // them. A failed refresh is a warning, and the import still succeeds.
  for (const std::uint32_t id : refresh) {
    if (auto refreshed = model::refresh_pivot_cache(workbook, id); !refreshed)
      warnings.push_back(ooxml::warn_arg(ooxml::warn_arg(ooxml::warning("xlsx.pivotCache.refreshFailed"), "id",
                                                         std::to_string(id)),
                                         "error", refreshed.error().message()));
  }
  return warnings;
}

}  // namespace norva::xlsx
