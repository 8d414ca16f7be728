/*
 * Defines, changes, deletes, restores and lists the names of a workbook, and traces which cells a
 * cell depends on or feeds. The functions that change names copy the full list first and return it
 * with the recalculation result as a NameChange. The command descriptors at the end pass that to
 * name_outcome, which turns the old list into a RestoreNames inverse and the recalculated cells
 * into a patch. The queries leave the workbook unchanged and share name_infos, whose entries keep
 * the engine's order.
 */
#include "norva/core/names.hpp"

#include <algorithm>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/cell_commands.hpp"
#include "norva/core/positions.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

// Decides which characters of a label survive in a name. ASCII is limited to letters, digits and
// four marks, so a space or a hyphen is refused. Beyond ASCII, a letter must lie above 0xA9 and a
// numeric character above 0xB1: é (0xE9) is kept as a letter, while © (0xA9) is refused.
bool keeps_char(char32_t c) {
  if (c <= 0x7F)
    return platform::ascii::is_alnum(c) || c == '.' || c == '?' || c == '\\' || c == '_';
  return (c > 0xA9 && platform::is_alphabetic(c)) || (c > 0xB1 && platform::is_numeric(c));
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    // The whole character is measured before it is accepted. With a limit of 4, the text "abcé"
    // stops at 3, because é takes two bytes and would end at 5.
    const std::size_t next = end + platform::next_scalar(text, end).length;
    if (next > limit) break;
    end = next;
  }
  return text.substr(0, end);
}

// Counted in UTF-8 bytes, not characters.
inline constexpr std::size_t kMaxNameBytes = 255;

// Appends a value in the style of a formula literal: text in quotes, arrays in braces with commas
// between columns and semicolons between rows. A two by two array of 1 to 4 gives {1,2;3,4}. An
// empty value adds nothing, so a blank element shows as two separators in a row.
void append_value_text(std::string& out, const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Empty:
      return;
    case formula::ValueKind::Text:
      out += '"';
      out += value.as_text();
      out += '"';
      return;
    case formula::ValueKind::Array: {
      const formula::Array& array = value.array();
      out += '{';
      std::size_t shown = 0;
      for (std::uint32_t r = 0; r < array.rows; ++r) {
        if (r > 0) out += ';';
        for (std::uint32_t c = 0; c < array.cols; ++c) {
          // The limit is tested before each element, so an array of exactly kNameValueElements
          // elements is shown whole. A longer one ends in an ellipsis and the closing brace, and
          // both loops are left at once.
          if (shown == kNameValueElements) {
            out += "\u2026}";
            return;
          }
          if (c > 0) out += ',';
          // Elements are stored row by row. The row is widened to size_t first so the product is
          // not computed in 32 bits. An element beyond the stored data adds no text but still
          // counts towards the limit.
          const std::size_t index = std::size_t{r} * array.cols + c;
          if (index < array.data.size()) append_value_text(out, array.data[index]);
          ++shown;
        }
      }
      out += '}';
      return;
    }
    default:
      out += model::format_cell_value_text(value, std::nullopt);
  }
}

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

// No sheet means the name belongs to the whole workbook, so there is nothing to check.
CoreResult<void> check_scope(const model::Workbook& workbook, const std::optional<SheetId>& sheet) {
  if (sheet) return require_sheet(workbook, *sheet);
  return {};
}

// Joins the list saved before a change with the result of that change. The list must be a copy
// taken in an earlier statement, since the change has already run when this body starts. On
// failure the copy is dropped.
CoreResult<NameChange> changed(std::vector<NameDef> before,
                               std::expected<formula::RecalcOutcome, model::ModelError> done) {
  if (!done) return std::unexpected(model_error(std::move(done.error())));
  return NameChange{std::move(before), std::move(*done)};
}

// Gives the cell's text under its own number format, so a name made from a label follows what the
// format shows and not the raw value. An empty cell gives an empty string, which name_from_label
// turns down.
std::string cell_label(const model::Workbook& workbook, const formula::CellRef& cell) {
  const formula::Value value = workbook.cell_value_at(cell);
  if (value.is_empty()) return {};
  const model::CellStyle& style = workbook.cell_style_ref(cell);
  return model::format_cell_value_text(
      value,
      style.number_format ? std::optional<std::string_view>(*style.number_format) : std::nullopt);
}

}  // namespace

// Strips six ASCII whitespace characters and no others, so a no-break space stays. The result is a
// view into the argument and must not outlive it.
std::string_view trim_space(std::string_view text) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

// Brings user input to the stored form: " =Sheet1!A1 " becomes "Sheet1!A1". Just one equals sign
// is removed, and spaces right after it stay. An empty comment is stored as no comment.
NameDef normalize_name_definition(NameDef def) {
  def.name = std::string(trim_space(def.name));
  std::string_view refers = trim_space(def.refers_to);
  if (!refers.empty() && refers.front() == '=') refers.remove_prefix(1);
  // The view points into def.refers_to itself, so a separate string is built before the member is
  // overwritten.
  def.refers_to = std::string(refers);
  if (def.comment && def.comment->empty()) def.comment.reset();
  return def;
}

// Turns a label into a name, or gives nothing if no valid name comes out. Each refused character
// becomes one underscore: "Q1 Sales" gives "Q1_Sales", and "2024" gives "_2024" because a name may
// not start with a digit.
std::optional<std::string> name_from_label(std::string_view label) {
  const std::string_view trimmed = trim_space(label);
  if (trimmed.empty()) return std::nullopt;
  std::string name;
  // Room for one underscore in front and one behind, the most that the steps below add.
  name.reserve(trimmed.size() + 2);
  for (std::size_t at = 0; at < trimmed.size();) {
    const platform::Utf8Step step = platform::next_scalar(trimmed, at);
    if (keeps_char(step.scalar)) {
      name.append(trimmed.substr(at, step.length));
    } else {
      name += '_';
    }
    at += step.length;
  }
  // The name has at least one character here, since the trimmed label was not empty and each of
  // its characters added something.
  const char32_t first = platform::next_scalar(name, 0).scalar;
  const bool starts_well = platform::ascii::is_letter(first) || first == '_' || first == '\\' ||
                           (first > 0xA9 && platform::is_alphabetic(first));
  if (!starts_well) name.insert(name.begin(), '_');
  // One trailing underscore is tried for a text that has allowed characters but is still not a
  // valid name.
  if (!formula::is_valid_name(name)) name += '_';
  // The cut comes last because the underscores may have pushed the name over the limit. It can
  // also remove the trailing one, so validity is tested again afterwards.
  if (name.size() > kMaxNameBytes) name = std::string(utf8_prefix(name, kMaxNameBytes));
  if (!formula::is_valid_name(name)) return std::nullopt;
  return name;
}

// Falls back to id 0 when the workbook has no sheets.
SheetId first_sheet(const model::Workbook& workbook) {
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  return order.empty() ? 0 : order.front();
}

// Returns one info per engine name, in the engine's order and without gaps; query_names pairs the
// two lists by index. default_sheet stands in for names without a scope when their reference is
// resolved to a rectangle.
std::vector<NameInfo> name_infos(const model::Workbook& workbook, SheetId default_sheet) {
  std::vector<NameInfo> infos;
  const std::span<const formula::NameEntry> entries = workbook.engine.defined_names();
  infos.reserve(entries.size());
  for (const formula::NameEntry& entry : entries) {
    // The engine entry supplies name, scope and text. Comment, hidden flag and built-in kind start
    // out blank here and come from the workbook's name_extras.
    const NameDef def = model::with_name_extras(
        workbook.name_extras, NameDef{entry.name, entry.scope, entry.text, {}, false, {}});
    NameInfo info{def.name,   def.sheet,    def.refers_to, def.comment,
                  def.hidden, std::nullopt, std::nullopt};
    // The reply's built-in kinds follow the model's in order.
    if (def.builtin) info.builtin = static_cast<BuiltinName>(*def.builtin);
    // A name that does not resolve to one rectangle, such as a constant, keeps an empty range.
    if (auto area = workbook.engine.ref_to_sheet_rect(entry, entry.scope.value_or(default_sheet)))
      info.range = SheetRect{area->sheet, area->r0, area->c0, area->r1, area->c1};
    infos.push_back(std::move(info));
  }
  return infos;
}

std::string name_value_text(const formula::Value& value) {
  std::string text;
  append_value_text(text, value);
  return text;
}

// The scope must match exactly: an empty scope finds workbook names only, not those of a sheet.
// The rectangle must be equal, so a name for A1:B2 is not found from A1. Hidden names are passed
// over, and the first match wins.
std::optional<NameInfo> find_name_at(std::span<const NameInfo> names, std::optional<SheetId> scope,
                                     const SheetRect& rect) {
  for (const NameInfo& name : names) {
    if (name.sheet == scope && !name.hidden && name.range && *name.range == rect) return name;
  }
  return std::nullopt;
}

// Keeps the names usable on the given sheet, which are its own and the workbook's, without hidden
// and built-in ones. The list is taken by value so that its strings can be moved out.
std::vector<std::pair<std::string, std::string>> names_for_paste_list(std::vector<NameDef> names,
                                                                      SheetId sheet) {
  std::vector<std::pair<std::string, std::string>> listed;
  listed.reserve(names.size());
  for (NameDef& def : names) {
    if (def.hidden || def.builtin || (def.sheet && *def.sheet != sheet)) continue;
    listed.emplace_back(std::move(def.name), std::move(def.refers_to));
  }
  return listed;
}

CoreResult<std::vector<NameEntry>> query_names(const model::Workbook& workbook, SheetId sheet) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const std::span<const formula::NameEntry> entries = workbook.engine.defined_names();
  std::vector<NameInfo> infos = name_infos(workbook, first_sheet(workbook));
  std::vector<NameEntry> listed;
  listed.reserve(infos.size());
  for (std::size_t i = 0; i < infos.size(); ++i) {
    // Evaluated as if from cell A1 of the name's own sheet, or of the requested sheet for a
    // workbook name.
    const formula::CellRef at{entries[i].scope.value_or(sheet), 0, 0};
    std::string value = name_value_text(workbook.engine.evaluate_name_at(entries[i], at));
    listed.push_back(NameEntry{std::move(infos[i]), std::move(value)});
  }
  return listed;
}

// Success with an empty optional means that no visible name covers exactly this rectangle.
CoreResult<std::optional<std::string>> query_name_at(const model::Workbook& workbook, SheetId sheet,
                                                     const CellRect& rect) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const std::vector<NameInfo> infos = name_infos(workbook, first_sheet(workbook));
  const SheetRect wanted{sheet, rect.r0, rect.c0, rect.r1, rect.c1};
  // A name scoped to the sheet takes precedence over a workbook name for the same cells.
  auto found = find_name_at(infos, sheet, wanted);
  if (!found) found = find_name_at(infos, std::nullopt, wanted);
  if (!found) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(found->name)};
}

CoreResult<std::vector<SheetRect>> query_precedents(const model::Workbook& workbook, SheetId sheet,
                                                    std::uint32_t row, std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<SheetRect> rects;
  for (const model::SheetRect& area : workbook.engine.precedents_of({sheet, row, col}))
    rects.push_back({area.sheet, area.r0, area.c0, area.r1, area.c1});
  return rects;
}

// Each cell becomes a rectangle of its own, with equal first and last row and column. Neighbouring
// cells are not joined.
std::vector<SheetRect> cells_as_rects(std::span<const formula::CellRef> cells) {
  std::vector<SheetRect> rects;
  rects.reserve(cells.size());
  for (const formula::CellRef& cell : cells)
    rects.push_back({cell.sheet, cell.row, cell.col, cell.row, cell.col});
  return rects;
}

CoreResult<std::vector<SheetRect>> query_dependents(const model::Workbook& workbook, SheetId sheet,
                                                    std::uint32_t row, std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  return cells_as_rects(workbook.engine.dependents_of({sheet, row, col}));
}

CoreResult<NameChange> define_name(model::Workbook& workbook, NameDef def) {
  if (auto ok = check_scope(workbook, def.sheet); !ok) return std::unexpected(ok.error());
  std::vector<NameDef> before = workbook.defined_names();
  return changed(std::move(before),
                 workbook.define_name(normalize_name_definition(std::move(def))));
}

// name and scope find the existing entry and def replaces it. Only the new scope is checked here;
// whether the old entry exists is left to the workbook, whose error is passed on.
CoreResult<NameChange> update_name(model::Workbook& workbook, std::string_view name,
                                   std::optional<SheetId> scope, NameDef def) {
  if (auto ok = check_scope(workbook, def.sheet); !ok) return std::unexpected(ok.error());
  std::vector<NameDef> before = workbook.defined_names();
  return changed(std::move(before),
                 workbook.update_name(name, scope, normalize_name_definition(std::move(def))));
}

CoreResult<NameChange> delete_name(model::Workbook& workbook, std::string_view name,
                                   std::optional<SheetId> scope) {
  std::vector<NameDef> before = workbook.defined_names();
  // The model wraps the recalculation result in a larger reply here, so the changed helper does
  // not fit.
  auto deleted = workbook.delete_name(name, scope);
  if (!deleted) return std::unexpected(model_error(std::move(deleted.error())));
  return NameChange{std::move(before), std::move(deleted->outcome)};
}

CoreResult<NameChange> restore_names(model::Workbook& workbook, const std::vector<NameDef>& names) {
  std::vector<NameDef> before = workbook.defined_names();
  return changed(std::move(before), workbook.restore_names(names));
}

// Names rows and columns after the labels on the chosen edges. For A1:C5 with top and left set,
// the data is B2:C5: B1 names B2:B5, C1 names C2:C5, and A2 to A5 name B2:C2 to B5:C5. The corner
// A1 is not read as a label. The names belong to the whole workbook.
CoreResult<NameChange> create_names_from_selection(model::Workbook& workbook, SheetId sheet,
                                                   const model::CellRect& rect, NameEdges edges) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_sheet_range(workbook, sheet, {rect.r0, rect.c0, rect.r1, rect.c1}); !ok) {
    return std::unexpected(ok.error());
  }
  // Narrows a span by one line at each end that holds labels: 0 to 4 with a front label gives 1 to
  // 4. It gives nothing when no data line is left, as with a single row that is also the top
  // label.
  auto inner = [](std::uint32_t lo, std::uint32_t hi, bool front,
                  bool back) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
    const std::uint32_t first = lo + (front ? 1 : 0);
    // Without this test, hi - 1 would wrap round to the largest 32-bit number and pass the
    // comparison below.
    if (back && hi == 0) return std::nullopt;
    const std::uint32_t last = hi - (back ? 1 : 0);
    if (first > last) return std::nullopt;
    return std::pair{first, last};
  };
  const auto rows = inner(rect.r0, rect.r1, edges.top, edges.bottom);
  const auto cols = inner(rect.c0, rect.c1, edges.left, edges.right);
  if (!rows || !cols) return std::unexpected(CoreError::NoNames{});
  // The sheet name can be dereferenced because require_sheet succeeded above.
  const std::string prefix = model::quote_sheet_name(*workbook.engine.sheet_name(sheet));

  std::vector<std::pair<std::string, std::string>> candidates;
  auto add = [&](const formula::CellRef& label, std::uint32_t r0, std::uint32_t c0,
                 std::uint32_t r1, std::uint32_t c1) {
    auto name = name_from_label(cell_label(workbook, label));
    if (!name) return;
    std::string refers = prefix + model::a1_range_text(r0, c0, r1, c1);
    // Two labels that differ only in case would make the same name, so the later one replaces both
    // spelling and range. The edges run top, bottom, left, right, so "total" on the left wins over
    // "Total" at the top.
    for (auto& [existing, definition] : candidates) {
      if (platform::eq_ignore_case(existing, *name)) {
        existing = std::move(*name);
        definition = std::move(refers);
        return;
      }
    }
    candidates.emplace_back(std::move(*name), std::move(refers));
  };
  if (edges.top)
    for (std::uint32_t c = cols->first; c <= cols->second; ++c)
      add({sheet, rect.r0, c}, rows->first, c, rows->second, c);
  if (edges.bottom)
    for (std::uint32_t c = cols->first; c <= cols->second; ++c)
      add({sheet, rect.r1, c}, rows->first, c, rows->second, c);
  if (edges.left)
    for (std::uint32_t r = rows->first; r <= rows->second; ++r)
      add({sheet, r, rect.c0}, r, cols->first, r, cols->second);
  if (edges.right)
    for (std::uint32_t r = rows->first; r <= rows->second; ++r)
      add({sheet, r, rect.c1}, r, cols->first, r, cols->second);
  // Reached when every label was blank or unusable, or when no edge was chosen. The workbook has
  // not been changed yet.
  if (candidates.empty()) return std::unexpected(CoreError::NoNames{});

  std::vector<NameDef> before = workbook.defined_names();
  // Tracking spans the whole loop, so the changes of all the names come back as one outcome.
  workbook.begin_change_tracking();
  for (auto& [name, refers] : candidates) {
    // The name is copied, not moved, because the lookup and the update below still read it.
    NameDef def{name, std::nullopt, std::move(refers), {}, false, {}};
    auto done = workbook.find_name_def(name, std::nullopt)
                    ? workbook.update_name(name, std::nullopt, def)
                    : workbook.define_name(def);
    if (!done) {
      // The command is all or nothing. The changes tracked so far are taken and dropped, then the
      // full list from before the loop goes back, including names this loop had updated.
      workbook.take_changed_cells();
      (void)workbook.restore_names(before);
      return std::unexpected(model_error(std::move(done.error())));
    }
  }
  return NameChange{std::move(before), workbook.take_changed_cells()};
}

}  // namespace norva::core

namespace norva::core {

namespace {

// The shared last step of the name commands. The inverse restores the complete former list, so it
// does not depend on which command ran.
CoreResult<CommandOutcome> name_outcome(ExecContext& ctx, CoreResult<NameChange> change) {
  if (!change) return std::unexpected(std::move(change.error()));
  Patch patch = note_changed_cells(ctx.doc, {}, std::move(change->outcome));
  return CommandOutcome{NorvaCommand{commands::RestoreNames{std::move(change->before)}},
                        std::move(patch)};
}

namespace json = platform::json;
using commands::CreateNamesFromSelection;
using commands::DefineName;
using commands::DeleteName;
using commands::NameEdges;
using commands::RestoreNames;
using commands::UpdateName;
using model::NameDef;

json::Result<model::BuiltinName> read_builtin_name(const json::Value& value) {
  return read_plain_enum<model::BuiltinName>(value, model::builtin_name_names);
}

// Serves both reading and writing. The unless_ markers go with the optional members, so that a
// plain workbook name is written with just its name and formula text.
constexpr json::Struct kNameDef{
    "struct NameDef",
    json::required("name", &NameDef::name),
    json::defaulted("sheet", &NameDef::sheet).unless_none(),
    json::required("refersTo", &NameDef::refers_to),
    json::defaulted("comment", &NameDef::comment).unless_none(),
    json::defaulted("hidden", &NameDef::hidden).unless_false(),
    json::defaulted("builtin", &NameDef::builtin, &read_builtin_name).unless_none()};

json::Result<NameDef> read_name_def(const json::Value& value) {
  return kNameDef.read(value);
}
void write_name_def(json::Writer& writer, const NameDef& def) {
  kNameDef.write(writer, def);
}

// Stops at the first bad definition and returns its error, so a partly read list never gets out.
json::Result<std::vector<NameDef>> read_name_defs(const json::Value& value) {
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  std::vector<NameDef> defs;
  defs.reserve(value.items().size());
  for (const json::Value& item : value.items()) {
    auto def = kNameDef.read(item);
    if (!def) return std::unexpected(std::move(def.error()));
    defs.push_back(std::move(*def));
  }
  return defs;
}
void write_name_defs(json::Writer& writer, const std::vector<NameDef>& defs) {
  writer.begin_array();
  for (const NameDef& def : defs)
    kNameDef.write(writer, def);
  writer.end_array();
}

constexpr json::Struct kNameEdges{"struct NameEdges", json::defaulted("top", &NameEdges::top),
                                  json::defaulted("left", &NameEdges::left),
                                  json::defaulted("bottom", &NameEdges::bottom),
                                  json::defaulted("right", &NameEdges::right)};

json::Result<NameEdges> read_name_edges(const json::Value& value) {
  return kNameEdges.read(value);
}
void write_name_edges(json::Writer& writer, const NameEdges& edges) {
  kNameEdges.write(writer, edges);
}

constexpr json::Struct kDefineName{
    "struct variant NorvaCommand::DefineName",
    json::required("def", &DefineName::def, &read_name_def).written_by(&write_name_def)};
constexpr json::Struct kUpdateName{
    "struct variant NorvaCommand::UpdateName", json::required("name", &UpdateName::name),
    json::optional("sheet", &UpdateName::sheet),
    json::required("def", &UpdateName::def, &read_name_def).written_by(&write_name_def)};
// Has no def, since the name and its scope are enough to find the entry.
constexpr json::Struct kDeleteName{"struct variant NorvaCommand::DeleteName",
                                   json::required("name", &DeleteName::name),
                                   json::defaulted("sheet", &DeleteName::sheet)};
// The command holds its corners in one rect member, and the four within entries reach into it one
// coordinate at a time.
constexpr json::Struct kCreateNames{
    "struct variant NorvaCommand::CreateNamesFromSelection",
    json::required("sheet", &CreateNamesFromSelection::sheet),
    json::within(&CreateNamesFromSelection::rect, kRectR0),
    json::within(&CreateNamesFromSelection::rect, kRectC0),
    json::within(&CreateNamesFromSelection::rect, kRectR1),
    json::within(&CreateNamesFromSelection::rect, kRectC1),
    json::required("edges", &CreateNamesFromSelection::edges, &read_name_edges)
        .written_by(&write_name_edges)};
constexpr json::Struct kRestoreNames{
    "struct variant NorvaCommand::RestoreNames",
    json::required("names", &RestoreNames::names, &read_name_defs).written_by(&write_name_defs)};

}  // namespace

NORVA_COMMAND_FIELDS(DefineName, kDefineName)
NORVA_COMMAND_FIELDS(UpdateName, kUpdateName)
NORVA_COMMAND_FIELDS(DeleteName, kDeleteName)
NORVA_COMMAND_FIELDS(CreateNamesFromSelection, kCreateNames)
NORVA_COMMAND_FIELDS(RestoreNames, kRestoreNames)

CoreResult<CommandOutcome> Descriptor<DefineName>::apply(ExecContext& ctx, const DefineName& c) {
  // c is const, so the definition is copied into the by-value parameter and the command itself
  // stays as it was.
  return name_outcome(ctx, define_name(ctx.workbook(), c.def));
}
CoreResult<CommandOutcome> Descriptor<UpdateName>::apply(ExecContext& ctx, const UpdateName& c) {
  return name_outcome(ctx, update_name(ctx.workbook(), c.name, c.sheet, c.def));
}
CoreResult<CommandOutcome> Descriptor<DeleteName>::apply(ExecContext& ctx, const DeleteName& c) {
  return name_outcome(ctx, delete_name(ctx.workbook(), c.name, c.sheet));
}
CoreResult<CommandOutcome> Descriptor<CreateNamesFromSelection>::apply(
    ExecContext& ctx, const CreateNamesFromSelection& c) {
  return name_outcome(ctx, create_names_from_selection(ctx.workbook(), c.sheet, c.rect, c.edges));
}
CoreResult<CommandOutcome> Descriptor<RestoreNames>::apply(ExecContext& ctx,
                                                           const RestoreNames& c) {
  return name_outcome(ctx, restore_names(ctx.workbook(), c.names));
}

}  // namespace norva::core
