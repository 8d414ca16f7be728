#include "norva/engine_formula/cell_ref.hpp"
#include "norva/xlsx/sheet_writer.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <unordered_map>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "attributes.hpp"
#include "norva/xlsx/formula_file_form.hpp"
#include "norva/xlsx/formulas.hpp"

namespace norva::xlsx {

namespace {

// Cells (rounded up to whole rows) whose texts one task finds before the shared strings are
// numbered.
constexpr std::size_t kCellsPerTextChunk = 16384;
// Room reserved for a chunk's markup: a formula cell with its value takes about this much.
constexpr std::size_t kBytesPerCell = 64;
constexpr std::size_t kBytesPerRow = 16;
constexpr std::uint32_t kNoSharedString = UINT32_MAX;

using formula::CellRef;
using formula::CellView;

const model::Table* table_at_cell(const model::SheetModel& model, std::uint32_t row,
                                  std::uint32_t col) {
  for (const model::Table& table : model.tables) {
    if (table.contains(row, col)) return &table;
  }
  return nullptr;
}

// The text of `f`, without "=", in the file's spelling; `stored` is the cell's text when it
// spells `expr`.
std::string formula_file_text(const model::SheetModel& model, const CellRef& cell,
                              const std::string* stored, const formula::Expr& expr) {
  std::string text;
  if (contains_structured_reference(expr)) {
    const model::Table* table = table_at_cell(model, cell.row, cell.col);
    const formula::Expr qualified =
        qualify_table_refs(expr, table ? std::optional<std::string_view>(table->name) : std::nullopt);
    const std::optional<formula::Expr> file_form = cell_formula_to_file(qualified);
    text = formula::formula_to_text(file_form ? *file_form : qualified);
  } else if (const std::optional<formula::Expr> file_form = cell_formula_to_file(expr)) {
    text = formula::formula_to_text(*file_form);
  } else if (stored) {
    text = stored->starts_with('=') ? stored->substr(1) : *stored;
  } else {
    text = formula::formula_to_text(expr);
  }
  return ooxml::add_xlfn_prefixes(text);
}

// The markup of rows and cells goes straight into the piece: their attribute values (references,
// numbers, fixed words) never need escaping, so only a formula's text and a text value pass
// through the escaper, as the XML writer would write them.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  out.append(value);
  out.push_back('"');
}

void append_number_attribute(std::string& out, std::string_view name, std::uint64_t value) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  append_decimal(out, value);
  out.push_back('"');
}

void append_row_start(std::string& out, std::uint32_t row, const model::RowInfo* info, bool empty) {
  out.append("<row");
  append_number_attribute(out, "r", std::uint64_t{row} + 1);
  if (info) {
    if (info->style) {
      append_number_attribute(out, "s", *info->style);
      append_attribute(out, "customFormat", "1");
    }
    if (info->height) {
      out.append(" ht=\"");
      ooxml::append_xml_number(out, *info->height);
      out.push_back('"');
      append_attribute(out, "customHeight", "1");
    }
    if (info->hidden) append_attribute(out, "hidden", "1");
    if (info->outline_level != 0) append_number_attribute(out, "outlineLevel", info->outline_level);
    if (info->collapsed) append_attribute(out, "collapsed", "1");
  }
  out.append(empty ? "/>" : ">");
}

class CellWriter {
 public:
  CellWriter(std::string& out, const model::Workbook& workbook, formula::SheetId sheet)
      : out_(out), workbook_(workbook), model_(workbook.sheet_model(sheet)) {}

  bool metadata() const { return metadata_; }

  // `string_index` is the shared string of a literal text cell, kNoSharedString for any other.
  void write(const CellRef& cell, std::uint32_t string_index) {
    ref_.clear();
    ooxml::append_a1_cell(ref_, cell.row, cell.col);
    out_.append("<c r=\"");
    out_.append(ref_);
    out_.push_back('"');
    if (const model::StyleId style = workbook_.cell_style_id(cell); style != 0) {
      append_number_attribute(out_, "s", style);
    }
    // A literal text is its number alone: its bytes, which may be long, are not read again.
    if (string_index != kNoSharedString) {
      out_.append(" t=\"s\"><v>");
      append_decimal(out_, string_index);
      out_.append("</v></c>");
      return;
    }
    const CellView view = workbook_.engine.cell_entry(cell, scratch_);
    switch (view.kind) {
      case CellView::Kind::Empty:
        out_.append("/>");
        return;
      case CellView::Kind::Literal:
        write_value_only(view.literal);
        return;
      case CellView::Kind::Spilled:
        write_value_only(workbook_.cell_value_at(cell));
        return;
      case CellView::Kind::Formula:
        write_formula(cell, view);
        return;
    }
  }

 private:
  void write_value_only(const formula::Value& value) {
    const CellValueXml xml = cell_value_xml(value, value_text_);
    if (xml.type) append_attribute(out_, "t", *xml.type);
    if (!xml.text) {
      out_.append("/>");
      return;
    }
    out_.push_back('>');
    append_value_element(xml);
    out_.append("</c>");
  }

  // Only a text value can hold what XML escapes; numbers, logicals and error names cannot.
  void append_value_element(const CellValueXml& xml) {
    out_.append("<v>");
    if (xml.type == "str") {
      ooxml::append_element_text(out_, *xml.text);
    } else {
      out_.append(*xml.text);
    }
    out_.append("</v>");
  }

  void write_formula(const CellRef& cell, const CellView& view) {
    const CellValueXml xml = cell_value_xml(formula::top_left_value(workbook_.cell_value_at(cell)), value_text_);
    if (xml.type) append_attribute(out_, "t", *xml.type);
    // A legacy array formula is written as Excel writes one: its range on the formula, no
    // dynamic-array metadata, the other cells of the range holding values only.
    const std::optional<formula::ArrayExtent> legacy_array = workbook_.engine.array_extent_at(cell);
    const std::optional<formula::SpillEntry> spill =
        legacy_array ? std::nullopt : workbook_.engine.spill_entry_at(cell);
    std::string text;
    const SharedForm* form = copy_form(view, text);
    std::optional<formula::Expr> moved;
    const formula::Expr* own = nullptr;
    if (!form) {
      const bool at_origin = view.row_offset == 0 && view.col_offset == 0;
      if (!at_origin) moved = formula::offset_formula(*view.shared, view.row_offset, view.col_offset);
      own = at_origin ? view.shared : &*moved;
    }
    const bool dynamic =
        !legacy_array && (spill || (form ? form->array_evaluation : needs_array_evaluation(*own)));
    if (dynamic) append_attribute(out_, "cm", "1");
    out_.push_back('>');
    if (!form) {
      // A plain formula's "@" that legacy evaluation implies is left to the reader, which knows
      // no other spelling of it.
      const std::optional<formula::Expr> legacy =
          dynamic || legacy_array ? std::nullopt : without_implied_intersections(*own);
      text = legacy ? formula_file_text(model_, cell, nullptr, *legacy)
                    : formula_file_text(model_, cell, view.text, *own);
    }
    if (dynamic || legacy_array) {
      if (dynamic) metadata_ = true;
      range_.clear();
      range_ = ref_;
      std::uint32_t rows = 1, cols = 1;
      // A range another cell's content blocks is written over its own cell, so that no cell of
      // the file holds content inside an array's range.
      const std::optional<formula::SpillEntry> filled =
          legacy_array ? workbook_.engine.spill_entry_at(cell) : std::nullopt;
      if (legacy_array && !(filled && filled->blocked)) {
        rows = legacy_array->rows;
        cols = legacy_array->cols;
      } else if (spill && !spill->blocked) {
        rows = spill->rows;
        cols = spill->cols;
      }
      if (rows > 1 || cols > 1) {
        range_.push_back(':');
        ooxml::append_a1_cell(range_, cell.row + rows - 1, cell.col + cols - 1);
      }
      out_.append("<f t=\"array\"");
      append_attribute(out_, "ref", range_);
      out_.push_back('>');
    } else {
      out_.append("<f>");
    }
    // The XML writer would drop a control character of a text literal: it travels escaped.
    ooxml::append_element_text(out_, ooxml::encode_xstring(text).view());
    out_.append("</f>");
    if (xml.text) append_value_element(xml);
    out_.append("</c>");
  }

  // What every copy of a shared tree writes alike.
  struct SharedForm {
    bool printed = false;  // copies_write_as_printed
    bool array_evaluation = false;
    bool prefixed = false;  // the printed text takes "_xlfn." prefixes
  };

  // The form of a copy moved from its tree's origin, with its text written in `text`; none for a
  // formula at its origin (one tree, printed once) and for a copy that must be written from its
  // own moved tree.
  const SharedForm* copy_form(const CellView& view, std::string& text) {
    if (view.row_offset == 0 && view.col_offset == 0) return nullptr;
    auto [entry, made] = forms_.try_emplace(view.shared);
    SharedForm& form = entry->second;
    if (made) {
      form.printed = copies_write_as_printed(*view.shared);
      form.array_evaluation = form.printed && needs_array_evaluation(*view.shared);
      const std::string tree_text = form.printed ? formula::formula_to_text(*view.shared) : "";
      form.prefixed = ooxml::add_xlfn_prefixes(tree_text) != tree_text;
    }
    if (!form.printed) return nullptr;
    if (view.text) {
      text = ooxml::add_xlfn_prefixes(std::string_view(*view.text).substr(view.text->starts_with('=') ? 1 : 0));
      return &form;
    }
    // A name is prefixed where a call follows it, which a reference never is: only the names
    // of the tree, never the moved references, can take a prefix.
    if (!formula::append_moved_formula_text(text, *view.shared, view.row_offset, view.col_offset)) {
      text.clear();
      return nullptr;
    }
    if (form.prefixed) text = ooxml::add_xlfn_prefixes(text);
    return &form;
  }

  std::string& out_;
  const model::Workbook& workbook_;
  const model::SheetModel& model_;
  bool metadata_ = false;
  std::string ref_;
  // A save reads each formula once: its view keeps nothing in the engine, and the copies of a
  // shared tree print from that tree moved, never building their own.
  formula::CellViewScratch scratch_{.formulas = formula::CellViewScratch::Formulas::Shared, .tree = {}, .text = {}};
  std::unordered_map<const formula::Expr*, SharedForm> forms_;
  std::string range_;
  std::string value_text_;
};

}  // namespace

std::vector<CellRef> collect_sheet_cells(const model::Workbook& workbook,
                                         const model::SheetRect& rect) {
  const formula::CellRect inside = rect.rect();
  std::vector<CellRef> content = workbook.engine.stored_cells(rect.sheet);
  std::erase_if(content, [&](const CellRef& cell) { return !inside.contains(cell.row, cell.col); });
  // The styles come column by column as runs of rows: counted per row and placed row by row
  // (the columns of a row, met in ascending order, stay so), they are in (row, column) order
  // without a sort of the cells.
  const model::CellStyleMap& styles = workbook.sheet_model(rect.sheet).cell_styles();
  const auto for_each_run_inside = [&](auto&& visit) {
    styles.for_each_run([&](std::uint32_t col, std::uint32_t first, std::uint32_t last, model::StyleId) {
      if (col < inside.c0 || col > inside.c1 || last < inside.r0 || first > inside.r1) return;
      visit(col, std::max(first, inside.r0), std::min(last, inside.r1));
    });
  };
  std::uint32_t top = formula::kLastRow, bottom = 0;
  for_each_run_inside([&](std::uint32_t, std::uint32_t first, std::uint32_t last) {
    top = std::min(top, first);
    bottom = std::max(bottom, last);
  });
  if (top > bottom) return content;
  std::vector<std::size_t> row_start(std::size_t{bottom - top} + 2, 0);
  for_each_run_inside([&](std::uint32_t, std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t row = first; row <= last; ++row) ++row_start[row - top + 1];
  });
  for (std::size_t at = 1; at < row_start.size(); ++at) row_start[at] += row_start[at - 1];
  std::vector<CellRef> styled(row_start.back());
  for_each_run_inside([&](std::uint32_t col, std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t row = first; row <= last; ++row) styled[row_start[row - top]++] = CellRef{rect.sheet, row, col};
  });
  std::vector<CellRef> cells;
  cells.reserve(content.size() + styled.size());
  std::set_union(content.begin(), content.end(), styled.begin(), styled.end(),
                 std::back_inserter(cells));
  return cells;
}

CellValueXml cell_value_xml(const formula::Value& value, std::string& room) {
  switch (value.kind()) {
    case formula::ValueKind::Number:
      room.clear();
      ooxml::append_xml_number(room, value.number());
      return {std::nullopt, room};
    case formula::ValueKind::Text:
      room.assign(ooxml::encode_xstring(value.as_text()).view());
      return {"str", room};
    case formula::ValueKind::Bool:
      return {"b", value.as_bool() ? "1" : "0"};
    case formula::ValueKind::Error:
      return {"e", formula::error_text(value.error())};
    case formula::ValueKind::Empty:
    case formula::ValueKind::Array:
      return {};
  }
  return {};
}

SheetRows::SheetRows(const model::Workbook& workbook, formula::SheetId sheet, SharedStringTable& strings,
                     platform::WorkerPool& pool)
    : workbook_(workbook), sheet_(sheet) {
  const model::SheetModel& model = workbook.sheet_model(sheet);
  const auto written =
      workbook.clamp_to_used_extent(model::SheetRect{sheet, 0, 0, formula::kLastRow, formula::kLastCol});
  if (written) cells_ = collect_sheet_cells(workbook, *written);
  const std::vector<CellRef>& cells = cells_;

  // The shared strings are numbered in cell order before any row is printed. The cells are cut
  // into bands of whole rows; a task walks its band's column blocks for the literal texts (no
  // look-up per cell), puts them in cell order and finds their cells; the bands are numbered in
  // order.
  string_index_.assign(cells.size(), kNoSharedString);
  std::vector<std::size_t> band_starts;
  for (std::size_t at = 0; at < cells.size();) {
    band_starts.push_back(at);
    at = std::min(cells.size(), at + kCellsPerTextChunk);
    while (at < cells.size() && cells[at].row == cells[at - 1].row) ++at;
  }
  band_starts.push_back(cells.size());
  // A text many cells show is one stored text: it is copied, hashed and numbered once per band,
  // known by its bytes' address, so that a long text shared by many cells costs its length once.
  struct BandTexts {
    std::vector<std::size_t> cells;
    std::vector<std::uint32_t> text_of_cell;  // of each cell, its place among the texts
    std::vector<std::string> texts;
    std::vector<std::size_t> hashes;
    std::vector<std::uint64_t> uses;
  };
  const auto cell_key = [](std::uint32_t row, std::uint32_t col) { return std::uint64_t{row} << 32 | col; };
  std::vector<BandTexts> found = platform::parallel_map(pool, band_starts.size() - 1, [&](std::size_t band) {
    const std::size_t first = band_starts[band];
    const std::size_t end = band_starts[band + 1];
    BandTexts out;
    std::unordered_map<const char*, std::uint32_t> known;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;  // of each text cell: its key, its text
    workbook.engine.visit_texts_and_formulas(
        formula::SheetRect{sheet, cells[first].row, written->c0, cells[end - 1].row, written->c1},
        [&](std::uint32_t row, std::uint32_t col, bool is_formula, std::string_view text) {
          if (is_formula) return;
          const auto [entry, made] = known.try_emplace(text.data(), static_cast<std::uint32_t>(out.texts.size()));
          if (made) {
            out.texts.emplace_back(text);
            out.uses.push_back(0);
          }
          order.emplace_back(cell_key(row, col), entry->second);
        });
    std::sort(order.begin(), order.end());
    out.cells.reserve(order.size());
    out.text_of_cell.reserve(order.size());
    // Every literal text is a stored cell of the band's rows, so each is met walking on.
    std::size_t cell = first;
    for (const auto& [key, text] : order) {
      while (cell < end && cell_key(cells[cell].row, cells[cell].col) < key) ++cell;
      if (cell == end || cell_key(cells[cell].row, cells[cell].col) != key) continue;
      out.cells.push_back(cell);
      out.text_of_cell.push_back(text);
      ++out.uses[text];
    }
    out.hashes.reserve(out.texts.size());
    for (const std::string& text : out.texts) out.hashes.push_back(SharedStringTable::hash_of(text));
    return out;
  });
  for (BandTexts& band : found) {
    // In the order of the cells, so that the strings are numbered as the cells meet them.
    std::vector<std::uint32_t> first_use(band.texts.size(), UINT32_MAX);
    std::vector<std::uint32_t> numbering;
    numbering.reserve(band.texts.size());
    for (const std::uint32_t text : band.text_of_cell) {
      if (first_use[text] != UINT32_MAX) continue;
      first_use[text] = static_cast<std::uint32_t>(numbering.size());
      numbering.push_back(text);
    }
    std::vector<std::string_view> texts;
    std::vector<std::size_t> hashes;
    std::vector<std::uint64_t> uses;
    texts.reserve(numbering.size());
    hashes.reserve(numbering.size());
    uses.reserve(numbering.size());
    for (const std::uint32_t text : numbering) {
      texts.emplace_back(band.texts[text]);
      hashes.push_back(band.hashes[text]);
      uses.push_back(band.uses[text]);
    }
    const std::vector<std::uint32_t> positions = strings.add_all(texts, hashes, uses);
    for (std::size_t at = 0; at < band.cells.size(); ++at)
      string_index_[band.cells[at]] = positions[first_use[band.text_of_cell[at]]];
    band = BandTexts{};
  }

  std::size_t next_cell = 0;
  // The stored records are written row by row, as the file keeps them.
  const auto& row_infos = model.rows();
  auto next_run = row_infos.runs().begin();
  const auto runs_end = row_infos.runs().end();
  std::uint32_t next_info = next_run != runs_end ? next_run->first : formula::kLastRow + 1;
  while (next_cell < cells.size() || next_run != runs_end) {
    Row row;
    row.row = std::min(next_cell < cells.size() ? cells[next_cell].row : formula::kLastRow + 1,
                       next_info);
    if (next_run != runs_end && next_info == row.row) {
      row.info = &next_run->second.value;
      if (next_info < next_run->second.last) {
        ++next_info;
      } else if (++next_run != runs_end) {
        next_info = next_run->first;
      } else {
        next_info = formula::kLastRow + 1;
      }
    }
    row.first_cell = next_cell;
    while (next_cell < cells.size() && cells[next_cell].row == row.row) ++next_cell;
    row.end_cell = next_cell;
    rows_.push_back(row);
  }
  piece_metadata_.assign(piece_count() - 2, 0);
}

std::string SheetRows::piece(std::size_t index) const {
  if (rows_.empty()) return index == 0 ? "<sheetData/>" : "";
  if (index == 0) return "<sheetData>";
  if (index + 1 == piece_count()) return "</sheetData>";
  return rows_piece(index - 1);
}

bool SheetRows::metadata() const {
  return std::ranges::any_of(piece_metadata_, [](std::uint8_t set) { return set != 0; });
}

std::string SheetRows::rows_piece(std::size_t chunk) const {
  std::string out;
  const std::size_t first = chunk * kRowsPerPiece;
  const std::size_t end = std::min(rows_.size(), first + kRowsPerPiece);
  // Room a chunk of formulas fills, so that it is not copied while it grows; room never
  // written is never touched.
  out.reserve((rows_[end - 1].end_cell - rows_[first].first_cell) * kBytesPerCell +
              (end - first) * kBytesPerRow);
  CellWriter cell_writer(out, workbook_, sheet_);
  for (std::size_t index = first; index < end; ++index) {
    const Row& row = rows_[index];
    const bool empty = row.first_cell == row.end_cell;
    append_row_start(out, row.row, row.info, empty);
    if (empty) continue;
    for (std::size_t cell = row.first_cell; cell < row.end_cell; ++cell) {
      cell_writer.write(cells_[cell], string_index_[cell]);
    }
    out.append("</row>");
  }
  piece_metadata_[chunk] = cell_writer.metadata() ? 1 : 0;
  return out;
}

}  // namespace norva::xlsx
