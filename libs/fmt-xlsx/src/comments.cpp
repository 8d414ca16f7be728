/*
 * Moves cell notes, threaded comments and their authors between the package and the workbook
 * model. On reading, the persons list is needed first, then a sheet's threads, then its notes,
 * because an existing threads part decides whether a legacy comment is a mirror to skip; the VML
 * drawing then supplies note visibility and boxes. On writing, notes and thread mirrors are merged
 * into one sorted entry list that feeds both the comments part and the VML, while the threads part
 * carries the full conversations. The persons list ties thread authors to ids.
 */
#include "norva/xlsx/comments.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "attributes.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/style.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "norva/xlsx/style_xml.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

using ooxml::XmlNode;

namespace {

constexpr std::string_view kCommentsRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
constexpr std::string_view kVmlDrawingRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
constexpr std::string_view kThreadedCommentRelType =
    "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";
constexpr std::string_view kPersonRelType =
    "http://schemas.microsoft.com/office/2017/10/relationships/person";
constexpr std::string_view kCommentsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
constexpr std::string_view kVmlDrawingType = "application/vnd.openxmlformats-officedocument.vmlDrawing";
constexpr std::string_view kThreadedCommentsType = "application/vnd.ms-excel.threadedcomments+xml";
constexpr std::string_view kPersonType = "application/vnd.ms-excel.person+xml";
constexpr std::string_view kThreadedCommentsNamespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";
constexpr std::string_view kRevisionNamespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
// read_comments takes a comment whose text begins with this for the legacy copy of a thread, and
// mirror_text puts it first, so reading and writing depend on the same spelling.
constexpr std::string_view kMirrorPrefix = "[Threaded comment]";
constexpr std::string_view kMirrorSentence =
    "Your version of Excel allows you to read this threaded comment; however, any edits to it "
    "will get removed if the file is opened in a newer version of Excel. Learn more: "
    "https://go.microsoft.com/fwlink/?linkid=870924";
// Zero-based limits of a worksheet with 16384 columns and 1048576 rows. Axis::locate stops there,
// so a box reaching past the edge stays on the last line with a larger offset.
constexpr std::uint32_t kLastColumn = 16383;
constexpr std::uint32_t kLastRow = 1048575;

// --- box geometry --------------------------------------------------------------------------------

struct Axis {
  // Borrowed, so an Axis must not outlive the model; note_anchor_from_box keeps its two as locals.
  const model::SheetModel& sheet;
  // True selects column widths and left edges, false row heights and top edges, which lets one
  // search serve both directions.
  bool columns;
  double size(std::uint32_t n) const { return columns ? sheet.column_width_px(n) : sheet.row_height_px(n); }
  double edge(std::uint32_t n) const { return columns ? sheet.column_left_px(n) : sheet.row_top_px(n); }
  std::uint32_t last() const { return columns ? kLastColumn : kLastRow; }

  // The line holding pixel position x, searched from line n whose edge is at `at`.
  std::pair<std::uint32_t, std::uint32_t> locate(double x, std::uint32_t n, double at) const {
    x = std::max(x, 0.0);
    // Going back subtracts the size of the line being entered, so n must drop before size(n) is
    // read; afterwards `at` is again the edge of n.
    while (n > 0 && at > x) {
      --n;
      at -= size(n);
    }
    // The >= puts a position exactly on a boundary at offset 0 of the next line and also steps
    // over lines of size zero.
    while (n < last() && x >= at + size(n)) {
      at += size(n);
      ++n;
    }
    // Converting a double outside the range of uint32 is undefined behaviour, so the offset is
    // capped before the cast. The cap matters on the last line, where the offset is not bounded by
    // the line's size.
    const double offset = std::round(std::max(x - at, 0.0));
    return {n, offset >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(offset)};
  }
};

// A NaN fails the comparison and so becomes 0 as well, which std::max(value, 0.0) would let
// through.
double positive_or_zero(double value) { return value > 0 ? value : 0; }

// The shortest decimal text that reads back as the number, never in exponent form.
std::string plain_number(double value) {
  // Fixed notation of a double needs at most 309 digits before the point, or roughly 330
  // characters for the tiniest fractions, so 400 is enough and the error code of to_chars is not
  // examined.
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

// --- note text -----------------------------------------------------------------------------------

void write_t_element(ooxml::XmlWriter& writer, std::string_view text) {
  // The blank test looks at the raw text, not the encoded form. Without xml:space, a consumer may
  // drop leading or trailing blanks.
  const ooxml::CowText encoded = ooxml::encode_xstring(text);
  if (ooxml::needs_space_preserve(text)) writer.text_element("t", {{"xml:space", "preserve"}}, encoded.view());
  else writer.text_element("t", encoded.view());
}

void write_run_font(ooxml::XmlWriter& writer, const model::RunProperties& font) {
  writer.start_element("rPr");
  // Bold and italic have three states: true writes an empty element, false writes val="0" as an
  // explicit off, and an unset flag writes nothing, so read_run_font can tell the three apart.
  for (const auto& [name, flag] : {std::pair{"b", font.bold}, std::pair{"i", font.italic}}) {
    if (flag == true) writer.empty_element(name);
    if (flag == false) writer.empty_element(name, {{"val", "0"}});
  }
  if (font.strike == true) writer.empty_element("strike");
  if (font.underline && *font.underline != model::UnderlineStyle::None) {
    if (*font.underline == model::UnderlineStyle::Double) writer.empty_element("u", {{"val", "double"}});
    else writer.empty_element("u");
  }
  if (font.vertical_align == model::VerticalRun::Superscript) writer.empty_element("vertAlign", {{"val", "superscript"}});
  if (font.vertical_align == model::VerticalRun::Subscript) writer.empty_element("vertAlign", {{"val", "subscript"}});
  // The model keeps sizes in hundredths of a point, so 1100 is written as "11" and 1050 as "10.5".
  if (font.size) {
    const std::string size = plain_number(*font.size / 100.0);
    writer.empty_element("sz", {{"val", size}});
  }
  if (font.color) write_color_element(writer, "color", *font.color);
  if (font.font) {
    if (const auto* named = std::get_if<model::NamedFont>(&*font.font)) writer.empty_element("rFont", {{"val", named->name}});
  }
  writer.end_element("rPr");
}

// Picks the plainest form that holds the runs: no runs give one empty t, a single run in the
// default font gives a bare t, and anything else gives one r per run, with rPr only where the font
// differs from the default.
void write_note_text(ooxml::XmlWriter& writer, std::span<const model::NoteRun> runs) {
  writer.start_element("text");
  if (runs.empty()) {
    write_t_element(writer, "");
  } else if (runs.size() == 1 && model::font_is_default(runs.front().font)) {
    write_t_element(writer, runs.front().text);
  } else {
    for (const model::NoteRun& run : runs) {
      writer.start_element("r");
      if (!model::font_is_default(run.font)) write_run_font(writer, run.font);
      write_t_element(writer, run.text);
      writer.end_element("r");
    }
  }
  writer.end_element("text");
}

std::string read_t_text(const XmlNode& node) { return ooxml::decode_xstring(ooxml::node_text(node)).take(); }

// The presence of the element already means on, so a missing or unreadable val counts as true;
// only a val that reads as false switches the flag off.
bool val_flag_of(const XmlNode& node) {
  const std::optional<std::string_view> val = ooxml::node_val(node);
  return val ? ooxml::attr_bool(*val).value_or(true) : true;
}

// Children are applied in file order, so a repeated element overrides the earlier one, and an
// unusable value for vertAlign, sz or rFont clears what an earlier one had set. Properties without
// an element stay unset.
model::RunProperties read_run_font(const XmlNode& rpr) {
  model::RunProperties font;
  for (const ooxml::XmlChild& child : rpr.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    const std::optional<std::string_view> val = ooxml::node_val(*node);
    if (node->name == "b") {
      font.bold = val_flag_of(*node);
    } else if (node->name == "i") {
      font.italic = val_flag_of(*node);
    } else if (node->name == "strike") {
      font.strike = val_flag_of(*node);
    } else if (node->name == "u") {
      // The accounting variants have no counterpart here: doubleAccounting becomes Double, and
      // other unknown values, singleAccounting among them, fall back to Single.
      font.underline = !val ? model::UnderlineStyle::Single
                       : *val == "none" ? model::UnderlineStyle::None
                       : (*val == "double" || *val == "doubleAccounting") ? model::UnderlineStyle::Double
                                                                         : model::UnderlineStyle::Single;
    } else if (node->name == "vertAlign") {
      if (val == "superscript") font.vertical_align = model::VerticalRun::Superscript;
      else if (val == "subscript") font.vertical_align = model::VerticalRun::Subscript;
      else font.vertical_align.reset();
    } else if (node->name == "sz") {
      const std::optional<double> points = val ? ooxml::parse_f64(*val) : std::nullopt;
      if (points && std::isfinite(*points)) {
        // Points are scaled to hundredths and rounded, so "10.5" gives 1050. The clamps at both
        // ends come before the cast because an out-of-range double cannot be converted to uint32
        // with a defined result.
        const double hundredths = std::round(*points * 100);
        font.size = hundredths <= 0 ? 0u
                    : hundredths >= 4294967295.0 ? 4294967295u
                                                 : static_cast<std::uint32_t>(hundredths);
      } else {
        font.size.reset();
      }
    } else if (node->name == "color") {
      font.color = read_color_node(*node);
    } else if (node->name == "rFont") {
      if (val) font.font = model::NamedFont{std::string(*val)};
      else font.font.reset();
    }
  }
  return font;
}

// Accepts both shapes that write_note_text produces, bare t elements and r elements, in document
// order. A comment without a text element gives no runs; other children of text are passed over.
std::vector<model::NoteRun> read_note_runs(const XmlNode& comment) {
  std::vector<model::NoteRun> runs;
  const XmlNode* text = ooxml::node_child(comment, "text");
  if (!text) return runs;
  for (const ooxml::XmlChild& child : text->children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    if (node->name == "t") {
      runs.push_back({read_t_text(*node), {}});
    } else if (node->name == "r") {
      const XmlNode* t = ooxml::node_child(*node, "t");
      const XmlNode* rpr = ooxml::node_child(*node, "rPr");
      // A run without a t is kept with empty text, and one without rPr gets default properties, so
      // the number of runs matches the number of r and t elements.
      runs.push_back({t ? read_t_text(*t) : std::string(), rpr ? read_run_font(*rpr) : model::RunProperties{}});
    }
  }
  return runs;
}

// --- parts of a sheet ------------------------------------------------------------------------------

std::optional<ooxml::PartName> sheet_related_part(const ooxml::Package& package,
                                                  const ooxml::PartName& sheet_part,
                                                  std::string_view type) {
  // Only the first relationship of the wanted type is considered. A link that is external,
  // unresolvable or aimed at an absent part gives an empty optional rather than an error, so a
  // returned name is known to exist in the package.
  const ooxml::Relationships* list = ooxml::part_relationships(package, sheet_part);
  if (!list) return std::nullopt;
  const ooxml::Relationship* link = ooxml::first_relationship_of_type(*list, type);
  if (!link || link->external) return std::nullopt;
  auto name = ooxml::resolve_target(sheet_part, link->target);
  if (!name || !ooxml::find_part(package, *name)) return std::nullopt;
  return std::move(*name);
}

// The part must exist, because the result of find_part is dereferenced unchecked.
// sheet_related_part guarantees that for its results, and read_persons tests it before calling.
std::expected<XmlNode, ooxml::ReadError> parse_part(const ooxml::Package& package,
                                                    const ooxml::PartName& name) {
  auto tree = ooxml::parse_xml_tree(ooxml::find_part(package, name)->data, name.view());
  if (!tree) return std::unexpected(ooxml::ReadError::package(std::move(tree.error())));
  return std::move(*tree);
}

template <class Visit>
void for_each_named(const XmlNode& node, std::string_view name, Visit&& visit) {
  for (const ooxml::XmlChild& child : node.children) {
    // Looks at direct children only; a nested element of the same name is not visited.
    if (const XmlNode* element = child.element(); element && element->name == name) visit(*element);
  }
}

std::string attr_text(const XmlNode& node, std::string_view name) {
  return std::string(ooxml::node_attr(node, name).value_or(""));
}

std::optional<model::Mention> read_mention(const XmlNode& node) {
  // A mention needs its person, start and length, and is dropped when one is missing or
  // unreadable. mentionId is optional and becomes an empty string.
  const std::optional<std::string_view> person = ooxml::node_attr(node, "mentionpersonId");
  const std::optional<std::string_view> start = ooxml::node_attr(node, "startIndex");
  const std::optional<std::string_view> length = ooxml::node_attr(node, "length");
  if (!person || !start || !length) return std::nullopt;
  // Admits digits with at most one leading plus before handing over to parse_u32: "+5" is read as
  // 5, while "-1", " 5", "+" and an empty string are refused.
  auto strict_u32 = [](std::string_view text) -> std::optional<std::uint32_t> {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return ooxml::parse_u32(text);
  };
  const auto s = strict_u32(*start);
  const auto l = strict_u32(*length);
  if (!s || !l) return std::nullopt;
  return model::Mention{std::string(*person), attr_text(node, "mentionId"), *s, *l};
}

std::vector<model::Mention> read_mentions(const XmlNode& comment) {
  std::vector<model::Mention> mentions;
  if (const XmlNode* list = ooxml::node_child(comment, "mentions")) {
    for_each_named(*list, "mention", [&](const XmlNode& node) {
      if (auto mention = read_mention(node)) mentions.push_back(std::move(*mention));
    });
  }
  return mentions;
}

struct ThreadsRead {
  // Set as soon as the sheet has a threads part, even if no thread in it is usable. read_comments
  // relies on it to decide whether mirror comments are left out.
  bool has_part = false;
  std::vector<model::Thread> threads;
};

std::expected<ThreadsRead, ooxml::ReadError> read_threads(
    const ooxml::Package& package, model::Workbook& workbook, formula::SheetId sheet,
    const ooxml::PartName& sheet_part, std::span<const model::Person> persons, const MarkRead& mark_read,
    std::vector<ooxml::PendingWarning>& warnings) {
  ThreadsRead out;
  const auto part = sheet_related_part(package, sheet_part, kThreadedCommentRelType);
  if (!part) return out;
  out.has_part = true;
  mark_read(*part);
  auto root = parse_part(package, *part);
  if (!root) return std::unexpected(std::move(root.error()));
  // Both maps hold indexes into out.threads instead of pointers, since the vector may reallocate
  // as threads are added.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> by_cell;
  std::unordered_map<std::string, std::size_t> by_file_id;
  for_each_named(*root, "threadedComment", [&](const XmlNode& node) {
    const std::optional<ooxml::CellPos> cell = ooxml::parse_a1_cell(ooxml::node_attr(node, "ref").value_or(""));
    if (!cell) return;
    const std::string id = attr_text(node, "id");
    const std::string person_id = attr_text(node, "personId");
    // An author missing from the persons list is still recorded with the id from the file and
    // blank remaining fields, so the link to that id is not lost.
    auto known = std::ranges::find(persons, person_id, &model::Person::id);
    model::Person author = known != persons.end() ? *known : model::Person{person_id, {}, {}, {}, {}};
    const XmlNode* text = ooxml::node_child(node, "text");
    std::string body = text ? ooxml::decode_xstring(ooxml::node_text(*text)).take() : std::string();
    if (auto parent = ooxml::node_attr(node, "parentId")) {
      // Only threads already read can be found, so a reply must come after its thread in the part.
      // A reply whose parent is unknown is dropped with a warning.
      auto thread = by_file_id.find(std::string(*parent));
      if (thread == by_file_id.end()) {
        warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.comment.orphanReply"), "id", id));
        return;
      }
      // The reply joins its parent by parentId alone; its own ref must parse, but it is not
      // compared with the thread's cell.
      out.threads[thread->second].replies.push_back(
          {id, std::move(author), attr_text(node, "dT"), std::move(body), read_mentions(node)});
      return;
    }
    // A cell holds one thread, and the first in the file wins. A later one is left out of
    // by_file_id too, so its id cannot be used to attach replies.
    if (by_cell.contains({cell->row, cell->col})) {
      warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.comment.secondThread"), "cell",
                                         ooxml::a1_cell_text(cell->row, cell->col)));
      return;
    }
    model::Thread thread;
    thread.id = id;
    thread.row = cell->row;
    thread.col = cell->col;
    thread.author = std::move(author);
    thread.date = attr_text(node, "dT");
    thread.text = std::move(body);
    thread.mentions = read_mentions(node);
    // A missing or unreadable done attribute means the thread is still open.
    const std::optional<std::string_view> done = ooxml::node_attr(node, "done");
    thread.resolved = done && ooxml::attr_bool(*done).value_or(false);
    by_cell.emplace(std::pair{cell->row, cell->col}, out.threads.size());
    by_file_id.emplace(id, out.threads.size());
    out.threads.push_back(std::move(thread));
  });
  // Ids must be unique across the workbook: repeats and blanks get fresh ones.
  std::unordered_set<std::string> used;
  // Starting with the ids already in the workbook catches clashes with sheets loaded earlier, not
  // just within this part. This runs after all elements are read, because parentId refers to the
  // ids as they stand in the file.
  for (std::string_view id : model::comment_id_set(workbook)) used.emplace(id);
  for (model::Thread& thread : out.threads) {
    if (thread.id.empty() || used.contains(thread.id)) {
      // The seed is built from the thread's place, so it does not depend on the rejected id: sheet
      // 3, row 4, column 1 gives "3:4:1".
      const std::string seed = std::to_string(sheet) + ":" + std::to_string(thread.row) + ":" + std::to_string(thread.col);
      do thread.id = model::unique_comment_id(workbook, seed);
      while (used.contains(thread.id));
    }
    used.insert(thread.id);
    // Replies follow their thread's final id, which is part of their hash text. The size of `used`
    // grows as ids are added, so two blank replies in one thread hash different texts, such as
    // "reply:T:1" and "reply:T:2".
    for (model::Reply& reply : thread.replies) {
      if (reply.id.empty() || used.contains(reply.id))
        reply.id = model::guid_from_text_hash("reply:" + thread.id + ":" + std::to_string(used.size()));
      used.insert(reply.id);
    }
  }
  return out;
}

// --- VML scanning -------------------------------------------------------------------------------

// Element names without their namespace prefix; attribute names are left alone.
std::string strip_element_prefixes(std::string_view text) {
  // Copies the text and drops the part of each element name up to the first colon, so
  // "<x:Row>4</x:Row>" becomes "<Row>4</Row>". This lets scan_vml search for fixed tags whichever
  // prefixes a file declares. Working on plain text, it does not need well-formed XML.
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open + 1 - at));
    std::size_t name = open + 1;
    if (name < text.size() && text[name] == '/') {
      out.push_back('/');
      ++name;
    }
    // The name ends at a slash, an angle bracket or white space, so a colon inside an attribute is
    // never taken for a prefix separator.
    std::size_t end = name;
    while (end < text.size() && text[end] != '/' && text[end] != '>' && text[end] != ' ' &&
           text[end] != '\t' && text[end] != '\n' && text[end] != '\r')
      ++end;
    std::string_view element = text.substr(name, end - name);
    if (const std::size_t colon = element.find(':'); colon != std::string_view::npos) element.remove_prefix(colon + 1);
    out.append(element);
    at = end;
  }
  return out;
}

// Finds the first opening tag with exactly this name and no attributes, and returns the trimmed
// text up to the next closing tag. The view points into the text given as `shape`, so that text
// must stay alive while the result is used.
std::optional<std::string_view> vml_element_text(std::string_view shape, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::size_t start = shape.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + open.size();
  // Without a closing tag the value runs to the end of the shape.
  const std::size_t end = shape.find("</", from);
  return platform::trim_white_space(shape.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

// Returns the length in points from the first declaration of this property whose number can be
// read. Names are compared whole and case-sensitively after trimming, so "margin-left" does not
// answer a request for "left".
std::optional<double> css_length_pt(std::string_view style, std::string_view property) {
  std::size_t at = 0;
  while (at <= style.size()) {
    // Capping at the end makes the last declaration work without a semicolon; `at` then becomes
    // size + 1, which ends the loop.
    const std::size_t semicolon = std::min(style.find(';', at), style.size());
    const std::string_view declaration = style.substr(at, semicolon - at);
    at = semicolon + 1;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    if (platform::trim_white_space(declaration.substr(0, colon)) != property) continue;
    std::string_view value = platform::trim_white_space(declaration.substr(colon + 1));
    // A pixel is 0.75 points at 96 pixels per inch, and a bare number is taken as pixels. Thus
    // "144px", "144", "108pt" and "1.5in" all give 108.
    double scale = 0.75;
    if (value.ends_with("pt")) scale = 1, value.remove_suffix(2);
    else if (value.ends_with("px")) value.remove_suffix(2);
    else if (value.ends_with("in")) scale = 72, value.remove_suffix(2);
    if (auto number = ooxml::parse_f64(value)) return *number * scale;
  }
  return std::nullopt;
}

struct VmlShape {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  // Column, pixel offset, row and pixel offset of the top-left corner, then the same four for the
  // bottom-right corner. Lines count from zero. Empty when the shape had no complete list of eight
  // numbers.
  std::optional<NoteAnchor> anchor;
  // Width and height in points from the shape's style, used by read_comments when the anchor is
  // absent.
  std::optional<std::pair<double, double>> size;
  bool visible = false;
};

// Collects the note shapes of a VML drawing by text search. A shape without the Note object type,
// or without a readable Row and Column, is skipped because it could not be matched to a cell.
std::vector<VmlShape> scan_vml(std::string_view bytes) {
  const std::string text = strip_element_prefixes(bytes);
  const std::string_view view = text;
  std::vector<VmlShape> shapes;
  // The trailing space keeps the search from stopping at "<shapetype", which normally precedes the
  // shapes.
  constexpr std::string_view kShape = "<shape ";
  std::size_t at = view.find(kShape);
  while (at != std::string_view::npos) {
    const std::size_t begin = at + kShape.size();
    const std::size_t next = view.find(kShape, begin);
    // The slice ends at the next shape even if the closing tag is missing, so one shape cannot
    // pick up the Row, Column or Anchor of its neighbour.
    std::string_view shape = view.substr(begin, next == std::string_view::npos ? std::string_view::npos : next - begin);
    if (const std::size_t close = shape.find("</shape>"); close != std::string_view::npos) shape = shape.substr(0, close);
    at = next;
    if (shape.find("ObjectType=\"Note\"") == std::string_view::npos) continue;
    const auto row_text = vml_element_text(shape, "Row");
    const auto col_text = vml_element_text(shape, "Column");
    const auto row = row_text ? ooxml::parse_u32(*row_text) : std::nullopt;
    const auto col = col_text ? ooxml::parse_u32(*col_text) : std::nullopt;
    if (!row || !col) continue;
    VmlShape out{*row, *col, {}, {}, false};
    if (auto anchor_text = vml_element_text(shape, "Anchor")) {
      // Reading stops at the first unreadable number, and only exactly eight numbers make an
      // anchor. A shorter or longer list leaves it empty instead of giving a partly filled box.
      std::vector<std::uint32_t> numbers;
      std::size_t from = 0;
      while (from <= anchor_text->size()) {
        const std::size_t comma = std::min(anchor_text->find(',', from), anchor_text->size());
        auto number = ooxml::parse_u32(anchor_text->substr(from, comma - from));
        if (!number) break;
        numbers.push_back(*number);
        from = comma + 1;
      }
      if (numbers.size() == 8) {
        NoteAnchor anchor{};
        std::ranges::copy(numbers, anchor.begin());
        out.anchor = anchor;
      }
    }
    // The slice begins just after "<shape ", so the text before the first closing bracket holds
    // the shape's own attributes. Limiting the search to it keeps the style of a nested textbox
    // from being taken for the shape's.
    const std::string_view start_tag = shape.substr(0, shape.find('>'));
    if (const std::size_t style = start_tag.find("style=\""); style != std::string_view::npos) {
      const std::size_t from = style + 7;
      const std::string_view value = start_tag.substr(from, start_tag.find('"', from) - from);
      const auto width = css_length_pt(value, "width");
      const auto height = css_length_pt(value, "height");
      if (width && height) out.size = {*width, *height};
    }
    // Both the empty element and one with content count as visible; the content is not examined.
    out.visible = shape.find("<Visible/>") != std::string_view::npos ||
                  shape.find("<Visible>") != std::string_view::npos;
    shapes.push_back(out);
  }
  return shapes;
}

// --- writing ------------------------------------------------------------------------------------

struct Entry {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  // Exactly one of the two pointers is set: write_comments creates an entry either for a note or
  // for a thread that needs a mirror. They point into the sheet model, which must stay unchanged
  // while entries are in use.
  const model::Note* note = nullptr;
  const model::Thread* thread = nullptr;
};

// Flattens a thread into plain text for programs that know only notes. Text "A" with one reply "B"
// ends in "Comment:", an indented "A", "Reply:" and an indented "B"; the reply authors and dates
// are not included.
std::string mirror_text(const model::Thread& thread) {
  std::string text(kMirrorPrefix);
  text.append("\n\n").append(kMirrorSentence).append("\n\nComment:\n    ").append(thread.text);
  for (const model::Reply& reply : thread.replies) text.append("\nReply:\n    ").append(reply.text);
  return text;
}

// Chooses the first listed person with the same id or name, or by name alone when the author has
// no id. Taking the id from the list keeps personId in step with the persons part; an unlisted
// author uses its own id text.
std::string person_id_for(std::span<const model::Person> persons, const model::Person& author) {
  auto match = std::ranges::find_if(persons, [&](const model::Person& p) {
    return author.id.empty() ? p.name == author.name : (p.id == author.id || p.name == author.name);
  });
  return model::person_id_text(match != persons.end() ? *match : author);
}

// Serves both threads and replies: a null parent marks the thread itself, and a reply carries the
// thread's id in parentId. An empty date and an unset resolved flag are left out.
void write_threaded_comment(ooxml::XmlWriter& writer, std::span<const model::Person> persons,
                            const std::string& ref, const std::string& date,
                            const model::Person& author, const std::string& id,
                            const std::string* parent, bool resolved, const std::string& text,
                            std::span<const model::Mention> mentions) {
  const std::string person = person_id_for(persons, author);
  std::vector<ooxml::XmlAttr> attrs{{"ref", ref}};
  if (!date.empty()) attrs.push_back({"dT", date});
  attrs.push_back({"personId", person});
  attrs.push_back({"id", id});
  if (parent) attrs.push_back({"parentId", *parent});
  if (resolved) attrs.push_back({"done", "1"});
  writer.start_element("threadedComment", attrs);
  writer.text_element("text", ooxml::encode_xstring(text).view());
  if (!mentions.empty()) {
    writer.start_element("mentions");
    for (const model::Mention& mention : mentions) {
      Attributes<4> m;
      m.add("mentionpersonId", mention.person_id);
      m.add("mentionId", mention.id);
      m.add_number("startIndex", mention.start);
      m.add_number("length", mention.length);
      writer.empty_element("mention", m.list());
    }
    writer.end_element("mentions");
  }
  writer.end_element("threadedComment");
}

std::string write_threads_part(std::span<const model::Thread> threads, std::span<const model::Person> persons) {
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element("ThreadedComments", {{"xmlns", kThreadedCommentsNamespace}, {"xmlns:x", kSpreadsheetMainNamespace}});
  // Each thread is written ahead of its replies because read_threads accepts only parents it has
  // already seen. Replies repeat the thread's cell reference and pass false for resolved, since
  // that state belongs to the thread.
  for (const model::Thread& thread : threads) {
    const std::string ref = ooxml::a1_cell_text(thread.row, thread.col);
    write_threaded_comment(writer, persons, ref, thread.date, thread.author, thread.id, nullptr, thread.resolved,
                           thread.text, thread.mentions);
    for (const model::Reply& reply : thread.replies)
      write_threaded_comment(writer, persons, ref, reply.date, reply.author, reply.id, &thread.id, false,
                             reply.text, reply.mentions);
  }
  writer.end_element("ThreadedComments");
  return ooxml::finish_xml(std::move(writer));
}

// Writes the box of one entry. A thread mirror, or a note without bounds, gets the default box,
// and only a note marked visible is shown; `number` is the sheet's drawing number and k the
// entry's position counted from 1.
void write_vml_shape(ooxml::XmlWriter& writer, const model::SheetModel& model, const Entry& entry,
                     std::uint32_t number, std::uint32_t k) {
  const model::NoteBounds box = entry.note && entry.note->bounds ? *entry.note->bounds : kDefaultNoteBox;
  const bool visible = entry.note && entry.note->visible;
  const NoteAnchor anchor = note_anchor_from_box(model, entry.row, entry.col, box);
  // The margins are computed from the rounded anchor, not from the box, so the style and the
  // Anchor element describe the same corner. A left edge at 143 pixels becomes 107.25pt.
  const double left = (model.column_left_px(anchor[0]) + anchor[1]) * 0.75;
  const double top = (model.row_top_px(anchor[2]) + anchor[3]) * 0.75;
  // Shape ids are allotted in blocks of 1024 by drawing number, matching the idmap that write_vml
  // declares: drawing 2, entry 1 gives _x0000_s2049. The 64-bit product cannot overflow.
  const std::string id = "_x0000_s" + std::to_string(std::uint64_t{number} * 1024 + k);
  const std::string style = "position:absolute;margin-left:" + plain_number(left) + "pt;margin-top:" +
                            plain_number(top) + "pt;width:" + plain_number(box.w) + "pt;height:" +
                            plain_number(box.h) + "pt;z-index:" + std::to_string(k) +
                            ";visibility:" + (visible ? "visible" : "hidden");
  writer.start_element("v:shape", {{"id", id}, {"type", "#_x0000_t202"}, {"style", style},
                                   {"fillcolor", "#ffffe1"}, {"o:insetmode", "auto"}});
  writer.empty_element("v:fill", {{"color2", "#ffffe1"}});
  writer.empty_element("v:shadow", {{"on", "t"}, {"color", "black"}, {"obscured", "t"}});
  writer.empty_element("v:path", {{"o:connecttype", "none"}});
  writer.start_element("v:textbox", {{"style", "mso-direction-alt:auto"}});
  writer.start_element("div", {{"style", "text-align:left"}});
  writer.end_element("div");
  writer.end_element("v:textbox");
  writer.start_element("x:ClientData", {{"ObjectType", "Note"}});
  writer.empty_element("x:MoveWithCells");
  writer.empty_element("x:SizeWithCells");
  std::string numbers;
  for (std::size_t i = 0; i < anchor.size(); ++i) {
    if (i > 0) numbers.append(", ");
    append_decimal(numbers, anchor[i]);
  }
  writer.text_element("x:Anchor", numbers);
  writer.text_element("x:AutoFill", "False");
  // Row and Column, counted from zero, are what scan_vml uses to find the note again; the box
  // position plays no part in that match.
  writer.text_element("x:Row", std::to_string(entry.row));
  writer.text_element("x:Column", std::to_string(entry.col));
  if (visible) writer.empty_element("x:Visible");
  writer.end_element("x:ClientData");
  writer.end_element("v:shape");
}

std::string write_vml(const model::SheetModel& model, std::span<const Entry> entries, std::uint32_t number) {
  ooxml::XmlWriter writer = ooxml::new_xml_fragment();
  writer.start_element("xml", {{"xmlns:v", "urn:schemas-microsoft-com:vml"},
                               {"xmlns:o", "urn:schemas-microsoft-com:office:office"},
                               {"xmlns:x", "urn:schemas-microsoft-com:office:excel"}});
  writer.start_element("o:shapelayout", {{"v:ext", "edit"}});
  const std::string data = std::to_string(number);
  writer.empty_element("o:idmap", {{"v:ext", "edit"}, {"data", data}});
  writer.end_element("o:shapelayout");
  // The id must equal the one that write_vml_shape names in its type attribute after the "#", or
  // the shapes would refer to a missing template.
  writer.start_element("v:shapetype", {{"id", "_x0000_t202"}, {"coordsize", "21600,21600"}, {"o:spt", "202"},
                                       {"path", "m,l,21600r21600,l21600,xe"}});
  writer.empty_element("v:stroke", {{"joinstyle", "miter"}});
  writer.empty_element("v:path", {{"gradientshapeok", "t"}, {"o:connecttype", "rect"}});
  writer.end_element("v:shapetype");
  for (std::size_t k = 0; k < entries.size(); ++k)
    write_vml_shape(writer, model, entries[k], number, static_cast<std::uint32_t>(k + 1));
  writer.end_element("xml");
  return ooxml::finish_xml(std::move(writer));
}

// Builds the comment list in a separate fragment first, because the authors and their indexes are
// known only after all entries are visited, although the authors element has to precede the list
// in the part.
std::string write_comments_part(std::span<const Entry> entries) {
  std::vector<std::string> authors;
  std::unordered_map<std::string, std::size_t> author_index;
  ooxml::XmlWriter list = ooxml::new_xml_fragment();
  list.start_element("commentList");
  for (const Entry& entry : entries) {
    // A mirror has the author "tc=" plus the thread id. read_comments recognises that prefix, so
    // the mirror is not loaded as a note beside its thread.
    const std::string author = entry.note ? entry.note->author : "tc=" + entry.thread->id;
    // The candidate index is the current size, which is right only if the author is new; otherwise
    // emplace keeps the old one. Authors A, B, A therefore give the indexes 0, 1, 0.
    auto [found, added] = author_index.emplace(author, authors.size());
    if (added) authors.push_back(author);
    const std::string ref = ooxml::a1_cell_text(entry.row, entry.col);
    Attributes<4> attrs;
    attrs.add("ref", ref);
    attrs.add_number("authorId", found->second);
    attrs.add("shapeId", "0");
    if (entry.thread) attrs.add("xr:uid", entry.thread->id);
    list.start_element("comment", attrs.list());
    if (entry.note) {
      write_note_text(list, entry.note->text);
    } else {
      const model::NoteRun mirror{mirror_text(*entry.thread), {}};
      write_note_text(list, std::span(&mirror, 1));
    }
    list.end_element("comment");
  }
  list.end_element("commentList");
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  // The fragment uses the xr prefix for xr:uid without declaring it, so this root element has to.
  // Listing xr as ignorable lets consumers that do not know it pass over the attribute.
  writer.start_element("comments", {{"xmlns", kSpreadsheetMainNamespace}, {"xmlns:mc", kMarkupCompatibilityNamespace},
                                    {"mc:Ignorable", "xr"}, {"xmlns:xr", kRevisionNamespace}});
  writer.start_element("authors");
  for (const std::string& author : authors) writer.text_element("author", ooxml::encode_xstring(author).view());
  writer.end_element("authors");
  // The root element is still open when this writer is finished, so that the list can be appended
  // inside it; the closing tag must then be added by hand.
  std::string part = ooxml::finish_xml(std::move(writer));
  part.append(ooxml::finish_xml(std::move(list)));
  part.append("</comments>");
  return part;
}

}  // namespace

// Converts a box in points, placed relative to the cell's right edge and top edge, into cell-based
// corners. With 64-pixel columns, a box at column 1 with x = 11.25 and w = 108 has its left at 143
// pixels and its right at 287, giving column 2 offset 15 and column 4 offset 31.
NoteAnchor note_anchor_from_box(const model::SheetModel& sheet, std::uint32_t row, std::uint32_t col,
                                const model::NoteBounds& box) {
  const Axis columns{sheet, true};
  const Axis rows{sheet, false};
  const double col_x = columns.edge(col);
  const double row_y = rows.edge(row);
  // The left and top are clamped to the sheet before the far corner is derived, so a box pushed
  // past the edge is moved inward and keeps its size.
  const double left = positive_or_zero(std::round(col_x + columns.size(col) + box.x / 0.75));
  const double top = positive_or_zero(std::round(row_y + box.y / 0.75));
  const double width = std::round(box.w / 0.75);
  const double height = std::round(box.h / 0.75);
  const auto [left_col, left_offset] = columns.locate(left, col, col_x);
  const auto [top_row, top_offset] = rows.locate(top, row, row_y);
  const auto [right_col, right_offset] = columns.locate(left + width, col, col_x);
  const auto [bottom_row, bottom_offset] = rows.locate(top + height, row, row_y);
  return {left_col, left_offset, top_row, top_offset, right_col, right_offset, bottom_row, bottom_offset};
}

// The reverse of note_anchor_from_box: pixel corners become points relative to the cell's right
// and top edges. A left corner in column 2 at offset 15 with 64-pixel columns and a note in column
// 1 gives x = 15 * 0.75 = 11.25.
model::NoteBounds note_box_from_anchor(const model::SheetModel& sheet, std::uint32_t row, std::uint32_t col,
                                       const NoteAnchor& anchor) {
  const double xl = sheet.column_left_px(anchor[0]) + anchor[1];
  const double yt = sheet.row_top_px(anchor[2]) + anchor[3];
  const double xr = sheet.column_left_px(anchor[4]) + anchor[5];
  const double yb = sheet.row_top_px(anchor[6]) + anchor[7];
  // A reversed or empty anchor is raised to one pixel, so width and height are at least 0.75
  // points.
  return {(xl - (sheet.column_left_px(col) + sheet.column_width_px(col))) * 0.75,
          (yt - sheet.row_top_px(row)) * 0.75, std::max(xr - xl, 1.0) * 0.75, std::max(yb - yt, 1.0) * 0.75};
}

// A workbook without a persons part is normal and gives an empty list; a part that is present but
// malformed fails the read.
std::expected<std::vector<model::Person>, ooxml::ReadError> read_persons(const ooxml::Package& package,
                                                                         const ooxml::PartName& workbook_part,
                                                                         const MarkRead& mark_read) {
  std::vector<model::Person> persons;
  const auto part = ooxml::relationship_by_type(package, workbook_part, kPersonRelType);
  if (!part || !ooxml::find_part(package, *part)) return persons;
  mark_read(*part);
  auto root = parse_part(package, *part);
  if (!root) return std::unexpected(std::move(root.error()));
  for_each_named(*root, "person", [&](const XmlNode& node) {
    model::Person person;
    person.id = attr_text(node, "id");
    person.name = attr_text(node, "displayName");
    person.user_id = attr_text(node, "userId");
    // write_persons fills a blank user id with the name and a blank provider with "None". Clearing
    // both here undoes that, so the fill-in values do not settle in the model after a load and
    // save.
    if (person.user_id == person.name) person.user_id.clear();
    person.provider_id = attr_text(node, "providerId");
    if (person.provider_id == "None") person.provider_id.clear();
    persons.push_back(std::move(person));
  });
  return persons;
}

// Broken XML in the threads or comments part fails the read, whereas content the model refuses
// only adds a warning. The sheet's column widths and row heights must already be in the model,
// since box positions are computed from them.
std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read_comments(
    const ooxml::Package& package, model::Workbook& workbook, formula::SheetId sheet,
    const ooxml::PartName& sheet_part, std::span<const model::Person> persons, const MarkRead& mark_read) {
  std::vector<ooxml::PendingWarning> warnings;
  // Threads must be read before notes, because has_part settles below what happens to mirror
  // comments.
  auto threads = read_threads(package, workbook, sheet, sheet_part, persons, mark_read, warnings);
  if (!threads) return std::unexpected(std::move(threads.error()));
  std::vector<model::Note> notes;
  const auto comments_part = sheet_related_part(package, sheet_part, kCommentsRelType);
  const auto vml_part = sheet_related_part(package, sheet_part, kVmlDrawingRelType);
  if (!comments_part) {
    // A VML drawing without comments has no notes to apply to, so it is marked as read and
    // reported.
    if (vml_part) {
      mark_read(*vml_part);
      warnings.push_back(ooxml::warning("xlsx.note.orphanVml"));
    }
  } else {
    mark_read(*comments_part);
    auto root = parse_part(package, *comments_part);
    if (!root) return std::unexpected(std::move(root.error()));
    std::vector<std::string> authors;
    if (const XmlNode* list = ooxml::node_child(*root, "authors"))
      for_each_named(*list, "author", [&](const XmlNode& node) { authors.push_back(read_t_text(node)); });
    // Maps a cell to its index in `notes`, both to refuse a second comment on the same cell and to
    // match VML shapes to notes later.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> by_cell;
    if (const XmlNode* list = ooxml::node_child(*root, "commentList")) {
      for_each_named(*list, "comment", [&](const XmlNode& node) {
        const auto cell = ooxml::parse_a1_cell(ooxml::node_attr(node, "ref").value_or(""));
        if (!cell) return;
        const auto author_id = node_attr_u32(node, "authorId");
        // An authorId that is missing or past the end of the authors list gives a blank author,
        // and the note is kept.
        std::string author = author_id && *author_id < authors.size() ? authors[*author_id] : std::string();
        std::vector<model::NoteRun> runs = read_note_runs(node);
        // Either sign is enough: the "tc=" author or the standard opening text. With a threads
        // part the mirror is dropped as a duplicate; without one it is the sole copy of the
        // conversation and stays as an ordinary note.
        const bool mirror = author.starts_with("tc=") || model::concat_run_texts(runs).starts_with(kMirrorPrefix);
        if (mirror && threads->has_part) return;
        if (by_cell.contains({cell->row, cell->col})) return;
        by_cell.emplace(std::pair{cell->row, cell->col}, notes.size());
        notes.push_back({cell->row, cell->col, std::move(author), std::move(runs), false, std::nullopt});
      });
    }
    // Without VML the notes are still loaded, hidden and with no bounds of their own, and the
    // warning reports the loss.
    if (!vml_part) {
      if (!notes.empty()) warnings.push_back(ooxml::warning("xlsx.note.noVml"));
    } else {
      mark_read(*vml_part);
      const model::SheetModel& model = workbook.sheet_model(sheet);
      for (const VmlShape& shape : scan_vml(ooxml::find_part(package, *vml_part)->data)) {
        auto found = by_cell.find({shape.row, shape.col});
        if (found == by_cell.end()) continue;
        model::Note& note = notes[found->second];
        note.visible = shape.visible;
        const NoteAnchor fallback = note_anchor_from_box(model, shape.row, shape.col, kDefaultNoteBox);
        std::optional<NoteAnchor> anchor = shape.anchor;
        // A shape that has a size but no anchor is placed at the default position with that size,
        // then treated like any other anchor.
        if (!anchor && shape.size && std::isfinite(shape.size->first))
          anchor = note_anchor_from_box(model, shape.row, shape.col,
                                        {kDefaultNoteBox.x, kDefaultNoteBox.y, shape.size->first, shape.size->second});
        // Bounds are stored only if the anchor differs from what the default box gives for this
        // cell, so an unmoved note stays without bounds and write_vml_shape applies the default to
        // it again.
        if (anchor && *anchor != fallback) note.bounds = note_box_from_anchor(model, shape.row, shape.col, *anchor);
      }
    }
  }
  // Notes are moved into the workbook only here, after the VML pass has finished changing them
  // through by_cell.
  if (auto added = model::add_notes(workbook, sheet, std::move(notes)); !added)
    warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.note.dropped"), "error", added.error().message()));
  if (auto added = model::add_threads(workbook, sheet, std::move(threads->threads)); !added)
    warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.comment.dropped"), "error", added.error().message()));
  return warnings;
}

// Writes the sheet's comment parts with their relationships and returns the relationship id of the
// VML drawing, which the sheet needs for its reference. With neither notes nor threads it returns
// nothing, and the package and counter are untouched.
std::optional<std::string> write_comments(const SheetPartsContext& context, std::span<const model::Person> persons) {
  const model::SheetModel& model = context.workbook.sheet_model(context.sheet);
  std::vector<Entry> entries;
  // Cells that already have a note. A thread in such a cell gets no mirror, since the comments
  // part takes one entry per cell here, but the thread itself is still written below.
  std::set<std::pair<std::uint32_t, std::uint32_t>> noted;
  for (const model::Note& note : model.notes) {
    entries.push_back({note.row, note.col, &note, nullptr});
    noted.emplace(note.row, note.col);
  }
  for (const model::Thread& thread : model.threads) {
    if (!noted.contains({thread.row, thread.col})) entries.push_back({thread.row, thread.col, nullptr, &thread});
  }
  if (entries.empty()) return std::nullopt;
  // Orders by row, then column, so row 0 column 5 comes before row 1 column 0. The comments part
  // and the VML share this order.
  std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) {
    return std::pair(a.row, a.col) < std::pair(b.row, b.col);
  });
  // Raised before use and shared through the context, so that each sheet with comments gets its
  // own number. The same number names all the parts of this sheet and selects its block of shape
  // ids.
  const std::uint32_t number = ++context.counters.comments;
  const std::string n = std::to_string(number);
  auto put = [&](const std::string& name, std::string_view type, std::string data) {
    if (auto part = ooxml::parse_part_name(name)) ooxml::put_part(context.package, std::move(*part), type, std::move(data));
  };
  put("/xl/comments" + n + ".xml", kCommentsType, write_comments_part(entries));
  put("/xl/drawings/vmlDrawing" + n + ".vml", kVmlDrawingType, write_vml(model, entries, number));
  std::string vml_id =
      ooxml::add_relationship(context.sheet_relationships, kVmlDrawingRelType, "../drawings/vmlDrawing" + n + ".vml").id;
  ooxml::add_relationship(context.sheet_relationships, kCommentsRelType, "../comments" + n + ".xml");
  // Tests the model's threads rather than the entries, because a thread hidden behind a note has
  // no entry and would otherwise be lost.
  if (!model.threads.empty()) {
    put("/xl/threadedComments/threadedComment" + n + ".xml", kThreadedCommentsType,
        write_threads_part(model.threads, persons));
    ooxml::add_relationship(context.sheet_relationships, kThreadedCommentRelType,
                            "../threadedComments/threadedComment" + n + ".xml");
  }
  return vml_id;
}

// Starts from the workbook's own list, keeping its order, and appends thread and reply authors not
// yet in it. write_comments and write_persons should get the same result, or a personId could name
// somebody absent from the persons part.
std::vector<model::Person> collect_persons(const model::Workbook& workbook) {
  std::vector<model::Person> persons = workbook.persons;
  auto add = [&](const model::Person& author) {
    const bool known = std::ranges::any_of(persons, [&](const model::Person& p) {
      // An author with an id is compared by id alone, so two people sharing a name stay separate
      // entries; only an author without an id is matched by name.
      return author.id.empty() ? p.name == author.name : p.id == author.id;
    });
    if (!known) persons.push_back(author);
  };
  for (const auto& [sheet, name] : workbook.sheet_ids_in_order()) {
    for (const model::Thread& thread : model::sheet_threads(workbook, sheet)) {
      add(thread.author);
      for (const model::Reply& reply : thread.replies) add(reply.author);
    }
  }
  return persons;
}

// An empty list writes neither the part nor the relationship, so the workbook never links to a
// missing persons part on that account.
void write_persons(const WorkbookPartsContext& context, std::span<const model::Person> persons) {
  if (persons.empty()) return;
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element("personList", {{"xmlns", kThreadedCommentsNamespace}, {"xmlns:x", kSpreadsheetMainNamespace}});
  for (const model::Person& person : persons) {
    // Uses the same id text as person_id_for, which is what makes the personId values in the
    // threads parts resolve to these entries.
    const std::string id = model::person_id_text(person);
    writer.empty_element("person", {{"displayName", person.name},
                                    {"id", id},
                                    {"userId", person.user_id.empty() ? person.name : person.user_id},
                                    {"providerId", person.provider_id.empty() ? "None" : person.provider_id}});
  }
  writer.end_element("personList");
  if (auto part = ooxml::parse_part_name("/xl/persons/person.xml"))
    ooxml::put_part(context.package, std::move(*part), kPersonType, ooxml::finish_xml(std::move(writer)));
  ooxml::add_relationship(context.workbook_relationships, kPersonRelType, "persons/person.xml");
}

}  // namespace norva::xlsx
