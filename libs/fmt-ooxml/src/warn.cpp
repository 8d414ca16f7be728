/*
 * Builds the import report: a warning is a key plus named values, rendered to text through a
 * template table and merged with earlier warnings of its kind. A warning that names a cell joins a
 * group for its key and sheet, whose one entry lists the first few cells; other warnings merge
 * when their rendered texts are equal. The report's cell groups and text index store positions in
 * its warnings vector, so entries may be appended but not removed or reordered. Chart messages
 * arrive as plain text and are first sorted into keys, and finished entries can be written as
 * JSON.
 */
#include "norva/fmt_ooxml/warn.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ranges>

#include "norva/platform/json_write.hpp"

namespace norva::ooxml {
namespace {

// Each "{name}" slot is filled by the parameter of that name, so renaming a slot here means
// renaming it at the callers that supply it. Lookup takes the first row with a matching key. The
// chart rows also share wording with the strings that chart_message_warning looks for.
constexpr WarningTemplate kTemplates[] = {
    {"xlsx.styles.tableStylesDropped", "table styles dropped: {error}"},
    {"xlsx.styles.gradient", "gradient fills approximated (no fill)"},
    {"xlsx.styles.numFmtUndefined", "number format id {id} is not defined (locale-dependent built-in); read as General"},
    {"xlsx.styles.pivotTableStyle", "pivot table style \"{name}\" is not supported; dropped"},
    {"xlsx.styles.tableStyleDuplicate", "table style \"{name}\" is duplicate or built-in; dropped"},
    {"xlsx.sheet.noPart", "sheet \"{sheet}\" has no part; dropped"},
    {"xlsx.sheet.notWorksheet", "sheet \"{sheet}\" is not a worksheet ({relType}); dropped"},
    {"xlsx.sheet.allHidden", "sheet \"{sheet}\": every sheet is hidden; this one is shown"},
    {"xlsx.chartSheet.noChart", "chart sheet \"{sheet}\" has no chart"},
    {"xlsx.package.partDropped", "part {part} ({contentType}) dropped"},
    {"xlsx.name.sheetMissing", "defined name \"{name}\": its sheet is missing; dropped"},
    {"xlsx.name.dropped", "defined name \"{name}\" ({formula}) dropped: {error}"},
    {"xlsx.sheet.mergeInvalid", "sheet \"{sheet}\": invalid merged cells dropped: {ranges}"},
    {"xlsx.sheet.backgroundPicture", "sheet \"{sheet}\": background picture dropped"},
    {"xlsx.sheet.oleObjects", "sheet \"{sheet}\": OLE objects dropped"},
    {"xlsx.sheet.formControls", "sheet \"{sheet}\": form controls dropped"},
    {"xlsx.formula.sharedNoMaster", "sheet \"{sheet}\": {cell}: shared formula {index} has no master; cached value kept"},
    {"xlsx.formula.dataTable", "sheet \"{sheet}\": {cell}: data table formula dropped; cached value kept"},
    {"xlsx.formula.unsupported", "sheet \"{sheet}\": {cell}: formula \"{formula}\" not supported ({error}); cached value kept"},
    {"xlsx.cell.sharedStringRange", "sheet \"{sheet}\": {cell}: shared string {index} out of range"},
    {"xlsx.cell.unknownError", "sheet \"{sheet}\": {cell}: unknown error \"{value}\" kept as text"},
    {"xlsx.cell.isoDate", "sheet \"{sheet}\": {cell}: ISO date cell kept as text"},
    {"xlsx.cell.invalidNumber", "sheet \"{sheet}\": {cell}: invalid number \"{value}\" dropped"},
    {"xlsx.link.badRange", "sheet \"{sheet}\": hyperlink on \"{range}\" dropped"},
    {"xlsx.link.noTarget", "sheet \"{sheet}\": hyperlink on {range} without target dropped"},
    {"xlsx.link.dropped", "sheet \"{sheet}\": hyperlinks dropped: {error}"},
    {"xlsx.filter.noRange", "sheet \"{sheet}\": auto filter without a valid range dropped"},
    {"xlsx.filter.unsupportedSort", "sheet \"{sheet}\": unsupported sort condition dropped"},
    {"xlsx.filter.unsupportedColumn", "sheet \"{sheet}\": unsupported filter of column {column} dropped (time groups or other dynamic filters)"},
    {"xlsx.filter.outsideRange", "sheet \"{sheet}\": filter columns outside the AutoFilter range dropped"},
    {"xlsx.tableFilter.noRange", "{part}: auto filter without a valid range dropped"},
    {"xlsx.tableFilter.unsupportedSort", "{part}: unsupported sort condition dropped"},
    {"xlsx.tableFilter.unsupportedColumn", "{part}: unsupported filter of column {column} dropped (time groups or other dynamic filters)"},
    {"xlsx.cf.noRange", "sheet \"{sheet}\": conditional formatting without a valid sqref dropped"},
    {"xlsx.cf.ruleDropped", "sheet \"{sheet}\": conditional formatting rule dropped ({error})"},
    {"xlsx.cf.x14Dropped", "sheet \"{sheet}\": {count} Excel 2010 conditional formatting extension(s) (x14) dropped"},
    {"xlsx.validation.dropped", "sheet \"{sheet}\": data validation dropped ({error})"},
    {"xlsx.sparkline.incomplete", "sheet \"{sheet}\": a sparkline without data or location dropped"},
    {"xlsx.sparkline.dropped", "sheet \"{sheet}\": sparklines dropped ({error})"},
    {"xlsx.table.noRange", "{part}: table without a range dropped"},
    {"xlsx.table.formulaDropped", "{part}: table formula \"{formula}\" dropped"},
    {"xlsx.table.missing", "sheet \"{sheet}\": table {part} is missing"},
    {"xlsx.table.columnsFixed", "sheet \"{sheet}\": table \"{name}\" has {columns} columns for a {width}-column range; columns fixed"},
    {"xlsx.table.dropped", "sheet \"{sheet}\": table \"{name}\" dropped ({error})"},
    {"xlsx.drawing.relMissing", "sheet \"{sheet}\": drawing {rid} is missing"},
    {"xlsx.drawing.missing", "sheet \"{sheet}\": drawing {part} is missing"},
    {"xlsx.drawing.graphicFrames", "sheet \"{sheet}\": graphic frames (SmartArt, tables, …) dropped"},
    {"xlsx.drawing.unsupportedImages", "sheet \"{sheet}\": pictures of unsupported image types dropped"},
    {"xlsx.drawing.objects", "sheet \"{sheet}\": drawing objects dropped"},
    {"xlsx.drawing.shapes", "sheet \"{sheet}\": shapes dropped"},
    {"xlsx.drawing.groups", "sheet \"{sheet}\": shape groups dropped"},
    {"xlsx.chart.missing", "sheet \"{sheet}\": chart {rid} of {part} is missing"},
    {"xlsx.chart.dropped", "sheet \"{sheet}\": charts dropped: {error}"},
    {"xlsx.chart.unsupportedKind", "sheet \"{sheet}\": {part}: {kind} chart is not supported; kept unchanged (read-only)"},
    {"xlsx.chart.userShapes", "sheet \"{sheet}\": {part}: chart user shapes / external data dropped"},
    {"xlsx.chart.noPlotArea", "sheet \"{sheet}\": {part}: chart without a plot area or chart group"},
    {"xlsx.chart.elementsDropped", "sheet \"{sheet}\": {part}: chart elements dropped: {names}"},
    {"xlsx.chart.other", "sheet \"{sheet}\": {part}: {text}"},
    {"xlsx.chart.cachesDropped", "sheet \"{sheet}\": {part} and later charts: value caches dropped (too many values in the file); the charts show their cells' values"},
    {"xlsx.pivotChart.unbound", "sheet \"{sheet}\": the PivotChart of \"{source}\" has no pivot table; kept as a chart"},
    {"xlsx.picture.noImage", "sheet \"{sheet}\": a picture of {part} has no image; dropped"},
    {"xlsx.picture.dropped", "sheet \"{sheet}\": pictures dropped: {error}"},
    {"xlsx.comment.orphanReply", "sheet \"{sheet}\": reply {id} without its comment dropped"},
    {"xlsx.comment.secondThread", "sheet \"{sheet}\": second comment thread on {cell} dropped"},
    {"xlsx.comment.dropped", "sheet \"{sheet}\": comments dropped: {error}"},
    {"xlsx.note.noVml", "sheet \"{sheet}\": notes without a VML drawing: default boxes"},
    {"xlsx.note.orphanVml", "sheet \"{sheet}\": legacy drawing without notes dropped"},
    {"xlsx.note.dropped", "sheet \"{sheet}\": notes dropped: {error}"},
    {"xlsx.pivotCache.missing", "pivot cache {id}: part missing; dropped"},
    {"xlsx.pivotCache.unsupported", "pivot cache {id}: {reason} not supported; kept read-only"},
    {"xlsx.pivotCache.refreshFailed", "pivot cache {id}: refresh on load failed: {error}"},
    {"xlsx.pivot.partMissing", "sheet \"{sheet}\": pivot table part missing"},
    {"xlsx.pivot.noCache", "sheet \"{sheet}\": pivot table without its cache dropped"},
    {"xlsx.pivot.unsupported", "sheet \"{sheet}\": pivot table \"{name}\": {reason} not supported; kept read-only"},
    {"xlsx.pivot.dropped", "sheet \"{sheet}\": pivot tables dropped: {error}"},
    {"xlsx.slicerCache.relMissing", "slicer cache {rid} is missing"},
    {"xlsx.slicerCache.unreadable", "{part}: unreadable slicer cache dropped"},
    {"xlsx.slicerCache.noName", "{part}: slicer cache without a name dropped"},
    {"xlsx.slicerCache.noTable", "{part}: table slicer cache without a table dropped"},
    {"xlsx.slicerCache.noPivot", "{part}: slicer cache without a pivot cache dropped"},
    {"xlsx.slicerCache.fieldMissing", "{part}: slicer field \"{field}\" not found; dropped"},
    {"xlsx.slicerCache.unsupported", "{part}: unsupported slicer cache (OLAP?) dropped"},
    {"xlsx.slicerCache.dropped", "{dropped} of {total} slicer cache(s) dropped ({error})"},
    {"xlsx.slicerCache.tooMany", "slicer caches beyond the first {limit} dropped"},
    {"xlsx.slicer.tooMany", "slicers beyond the first {limit} dropped"},
    {"xlsx.slicer.partMissing", "sheet \"{sheet}\": slicer part {part} is missing"},
    {"xlsx.slicer.noPosition", "sheet \"{sheet}\": slicer \"{name}\" has no position; dropped"},
    {"xlsx.slicer.dropped", "slicers dropped: {error}"},
    {"xlsx.sheet.renamed", "sheet \"{name}\" renamed to \"{sheet}\": invalid or repeated name"},
};

// Repeats the words after "{kind}" in the unsupportedKind template. A message cut at this ending
// therefore renders with the same wording, and the two must change together.
constexpr std::string_view kUnsupportedChartEnding =
    " chart is not supported; kept unchanged (read-only)";
// Repeats the words before "{names}" in the elementsDropped template, for the same reason.
constexpr std::string_view kElementsDroppedStart = "chart elements dropped: ";

}  // namespace

std::span<const WarningTemplate> warning_templates() { return kTemplates; }

// This overload lets calls be chained on a temporary. It returns a reference to that same object,
// so the result has to be consumed or moved within the same expression. A repeated name is added
// again, not replaced; rendering and the report entry both use the first.
PendingWarning&& warn_arg(PendingWarning&& pending, std::string_view name, std::string value) {
  pending.params.push_back(WarningParam{name, std::move(value)});
  return std::move(pending);
}

// For a named warning: adds to it in place and returns it for further calls.
PendingWarning& warn_arg(PendingWarning& pending, std::string_view name, std::string value) {
  pending.params.push_back(WarningParam{name, std::move(value)});
  return pending;
}

// Fills the slots from left to right. "slicers beyond the first {limit} dropped" with limit "5"
// gives "slicers beyond the first 5 dropped". Values are appended to the output and not scanned
// again, so braces within a value stay as they are.
std::string render_warning(const PendingWarning& pending) {
  // A key without a template row is rendered as its own text, so the warning still shows up.
  std::string_view text = pending.key;
  for (const WarningTemplate& row : kTemplates) {
    if (row.key == pending.key) {
      text = row.text;
      break;
    }
  }
  std::string out;
  out.reserve(text.size() + 32);
  while (true) {
    const std::size_t open = text.find('{');
    if (open == std::string_view::npos) {
      out.append(text);
      return out;
    }
    const std::size_t close = text.find('}', open + 1);
    // An opening brace without a closing one is ordinary text; the rest is copied and the loop
    // ends.
    if (close == std::string_view::npos) {
      out.append(text);
      return out;
    }
    out.append(text.substr(0, open));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto found = std::find_if(pending.params.begin(), pending.params.end(),
                                    [&](const WarningParam& param) { return param.name == name; });
    if (found != pending.params.end()) {
      out.append(found->value);
    } else {
      // A slot without a parameter stays visible with its braces, which shows the name that was
      // not supplied.
      out.append(text.substr(open, close - open + 1));
    }
    // Continues behind the closing brace. Each pass shortens the text, so the loop ends.
    text.remove_prefix(close + 1);
  }
}

namespace {

// Returns null for an absent parameter, while an empty value still gives a pointer. The pointer
// refers into the pending warning, so it must not be used after the parameters have been moved out
// or changed.
const std::string* param_value(const PendingWarning& pending, std::string_view name) {
  const auto found = std::find_if(pending.params.begin(), pending.params.end(),
                                  [&](const WarningParam& param) { return param.name == name; });
  return found == pending.params.end() ? nullptr : &found->value;
}

// Moves the parameter values out of the pending warning, so its text has to be rendered before
// this call.
ImportWarning grouped_entry(PendingWarning&& pending, std::string&& text) {
  ImportWarning warning;
  warning.code = pending.key;
  // Ordered by name with a stable sort: of repeated names the first added wins.
  std::stable_sort(pending.params.begin(), pending.params.end(),
                   [](const WarningParam& a, const WarningParam& b) { return a.name < b.name; });
  for (WarningParam& param : pending.params) {
    // Inserting leaves an existing name alone, so a later duplicate is ignored, in line with the
    // first match that render_warning uses.
    warning.params.emplace(std::string(param.name), std::move(param.value));
  }
  warning.text = std::move(text);
  return warning;
}

// A further cell of a group: counted, and named while the group names fewer than its few; the
// entry's text is its first warning's with the other cells named after it.
void add_to_cell_group(ImportReport& report, ImportReport::CellGroup& group, const PendingWarning& pending,
                       std::string_view cell) {
  // The group stores a position instead of a pointer because the vector may reallocate as warnings
  // are added.
  ImportWarning& entry = report.warnings[group.position];
  // Counted before any return, so the count also covers repeated cells and cells past the listing
  // limit.
  ++entry.count;
  // Once a cell has gone unnamed, the entry's wording is final and further warnings just raise the
  // count.
  if (group.more) return;
  // A cell warning alone keeps the form of any warning; "cells" comes with its second cell.
  const auto listed = entry.params.find("cells");
  // A view into the stored string, without a copy. It is read in full before the list is appended
  // to below, as appending may move the characters.
  const std::string_view named = listed != entry.params.end() ? std::string_view(listed->second) : entry.params["cell"];
  const auto keep_text = [&] {
    // Full texts are capped for each group, so a sheet with thousands of bad cells adds just a
    // few. They preserve details such as a different error, which the entry's own text takes from
    // the first warning alone.
    if (group.texts == kListedWarningCells) return;
    report.texts.push_back(render_warning(pending));
    ++group.texts;
  };
  for (const auto part : std::views::split(named, std::string_view(", "))) {
    // Whole names are compared, so A1 is not found in "A10, B2". A cell already named gets no
    // second mention, but its text may still be kept.
    if (std::string_view(part.begin(), part.end()) != cell) continue;
    keep_text();
    return;
  }
  // On the second distinct cell this creates "cells" from the first cell's name; later calls find
  // the existing list and leave it as it is. The "cell" parameter keeps the first cell throughout.
  std::string& cells = entry.params.try_emplace("cells", named).first->second;
  // The first cell counts toward the limit. A new cell beyond it is not named and its text is not
  // kept; it just sets the flag that ends the list with an ellipsis.
  if (group.listed == kListedWarningCells) {
    group.more = true;
  } else {
    keep_text();
    cells.append(", ").append(cell);
    ++group.listed;
  }
  // Cuts off the ending added by the previous call, so it is rebuilt rather than repeated. This
  // relies on first_text being the length of the first warning's rendered text.
  entry.text.resize(group.first_text);
  // The first cell is skipped because the text already names it: with "A1, B2, C3" the ending
  // becomes " (also B2, C3)".
  entry.text.append(" (also ").append(std::string_view(cells).substr(cells.find(", ") + 2));
  entry.text.append(group.more ? ", …)" : ")");
}

}  // namespace

// The presence of a "cell" parameter, not the key, decides which way of merging applies.
void push_warning(ImportReport& report, PendingWarning pending) {
  if (const std::string* cell = param_value(pending, "cell")) {
    const std::string* sheet = param_value(pending, "sheet");
    std::string group_key(pending.key);
    // The null character separates key and sheet name, so two different pairs cannot run together
    // into one group key. Without a sheet parameter, the warning joins the group of its key with
    // nothing after the separator.
    group_key.push_back('\0');
    if (sheet) group_key.append(*sheet);
    // Looks up and inserts in one step. A new group holds default values until it is filled in
    // below.
    const auto [group, made] = report.cell_groups.try_emplace(std::move(group_key));
    if (!made) {
      add_to_cell_group(report, group->second, pending, *cell);
      return;
    }
    std::string text = render_warning(pending);
    report.texts.push_back(text);
    // The position is the vector's size before the entry is appended, which is the index that
    // entry gets. The text's length is also taken here, before the text is moved away in the next
    // statement.
    group->second = ImportReport::CellGroup{.position = report.warnings.size(), .first_text = text.size(), .listed = 1, .texts = 1, .more = false};
    report.warnings.push_back(grouped_entry(std::move(pending), std::move(text)));
    return;
  }
  std::string text = render_warning(pending);
  // Outside cell groups the text is recorded for repeats too, without a cap, while the warnings
  // list below holds a single counted entry.
  report.texts.push_back(text);
  // The full text is the identity here: "shapes dropped" for two sheets makes two entries, and the
  // same warning twice for one sheet makes one entry with a higher count.
  const auto found = report.index.find(text);
  if (found != report.index.end()) {
    ++report.warnings[found->second].count;
    return;
  }
  // Must come before the next line: the size is still the new entry's index, and the text is still
  // there to be copied as the key.
  report.index.emplace(text, report.warnings.size());
  report.warnings.push_back(grouped_entry(std::move(pending), std::move(text)));
}

// Pushes in order, which matters because the first warning of a group supplies the entry's text
// and parameters.
void push_pending_warnings(ImportReport& report, std::vector<PendingWarning> pending) {
  for (PendingWarning& warning : pending) push_warning(report, std::move(warning));
}

// Recognises known messages by exact wording and splits off their variable piece, so a reworded
// message falls through to the general key. The sheet is not set here: the chart templates have a
// "{sheet}" slot, which stays unfilled until the caller adds that parameter.
PendingWarning chart_message_warning(std::string_view message, std::string_view part) {
  PendingWarning pending;
  if (message.ends_with(kUnsupportedChartEnding)) {
    pending = warning("xlsx.chart.unsupportedKind");
    // What stands before the fixed ending is the kind: "Stock" followed by that ending gives kind
    // "Stock".
    warn_arg(pending, "kind", std::string(message.substr(0, message.size() - kUnsupportedChartEnding.size())));
  } else if (message.starts_with(kElementsDroppedStart)) {
    pending = warning("xlsx.chart.elementsDropped");
    warn_arg(pending, "names", std::string(message.substr(kElementsDroppedStart.size())));
  } else if (message == "chart without a plot area or chart group") {
    pending = warning("xlsx.chart.noPlotArea");
  } else if (message == kChartCachesDroppedMessage) {
    pending = warning("xlsx.chart.cachesDropped");
  } else if (message == "chart user shapes / external data dropped") {
    pending = warning("xlsx.chart.userShapes");
  } else {
    // An unrecognised message is carried whole as a parameter, so its wording still reaches the
    // report.
    pending = warning("xlsx.chart.other");
    warn_arg(pending, "text", std::string(message));
  }
  // Added for each key above, as all of their templates have a "{part}" slot.
  warn_arg(pending, "part", std::string(part));
  return pending;
}

// Appends one object with the fields code, params, text and count in that order. Params follow the
// order of the warning's container, and without any the object is empty.
void append_import_warning_json(std::string& out, const ImportWarning& warning) {
  namespace json = platform::json;
  out.append("{\"code\":");
  json::append_string(out, warning.code);
  out.append(",\"params\":{");
  bool first = true;
  for (const auto& [name, value] : warning.params) {
    // The comma goes before each pair but the first, so none trails at the end.
    if (!first) out.push_back(',');
    first = false;
    json::append_string(out, name);
    out.push_back(':');
    json::append_string(out, value);
  }
  out.append("},\"text\":");
  json::append_string(out, warning.text);
  out.append(",\"count\":");
  char digits[24];
  // The count is written as a bare number. The buffer has room for the digits of any 64-bit value,
  // so the error code is not read.
  out.append(digits, std::to_chars(digits, digits + sizeof digits, warning.count).ptr);
  out.push_back('}');
}

}  // namespace norva::ooxml
