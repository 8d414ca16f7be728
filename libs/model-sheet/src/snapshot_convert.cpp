#include "norva/model_sheet/snapshot_convert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/cell_block_loader.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/lists.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/model_sheet/validation.hpp"

namespace norva::model {

namespace {

using formula::CellRef;

ModelError invalid_snapshot(std::string text) {
  return ModelError::with_text(ModelErrorKind::InvalidSnapshot, std::move(text));
}

ModelError coordinate_out_of_range() {
  return ModelError::from_engine(
      formula::EngineError{.kind = formula::EngineError::Kind::CellOutOfRange});
}

bool valid_size(double value) {
  return std::isfinite(value) && value >= 0;
}

std::expected<std::optional<StyleId>, ModelError> mapped_style(
    std::optional<std::uint32_t> index, const std::vector<StyleId>& style_map) {
  if (!index) return std::nullopt;
  if (*index >= style_map.size()) return std::unexpected(ModelError::unknown_style(*index));
  return style_map[*index];
}

// Every pivot location is a range of the sheet; ids are checked as each sheet's list goes in.
std::expected<void, ModelError> check_snapshot_pivots(const std::vector<SheetSnapshot>& sheets) {
  for (const SheetSnapshot& sheet : sheets) {
    for (const PivotTable& table : sheet.pivots) {
      if (auto fits = check_pivot_location(table); !fits) return fits;
    }
  }
  return {};
}

// A sheet's records without its cells.
SheetSnapshot sheet_records(const Workbook& workbook, SheetId sheet, std::string_view name) {
  const SheetModel& model = workbook.sheet_model(sheet);
  SheetSnapshot snapshot;
  snapshot.name = std::string(name);
  for (const auto& [col, info] : model.cols())
    snapshot.cols.push_back({col, info});
  model.rows().for_each_line([&](std::uint32_t row, const RowInfo& info) {
    snapshot.rows.push_back({row, info});
  });
  snapshot.format = model.format;
  snapshot.tab_color = model.tab_color;
  snapshot.view = model.view;
  snapshot.hidden = model.hidden;
  snapshot.very_hidden = model.very_hidden;
  snapshot.merges = model.merges;
  snapshot.conditional_formats = model.cf_rules;
  snapshot.validations = model.validations;
  snapshot.auto_filter = model.auto_filter;
  snapshot.sort_state = model.sort_state;
  snapshot.outline = model.outline;
  snapshot.row_breaks = model.row_breaks;
  snapshot.col_breaks = model.col_breaks;
  snapshot.protection = model.protection;
  snapshot.charts = model.charts;
  snapshot.pictures = model.pictures;
  snapshot.chart_sheet = model.chart_sheet;
  snapshot.tables = model.tables;
  snapshot.notes = model.notes;
  snapshot.threads = model.threads;
  snapshot.hyperlinks = model.hyperlinks;
  snapshot.pivots = model.pivots;
  snapshot.sparklines = model.sparkline_groups;
  snapshot.slicers = model.slicers;
  snapshot.page_setup = model.page_setup;
  return snapshot;
}

std::vector<CellSnapshot> snapshot_cells(const Workbook& workbook, SheetId sheet) {
  std::vector<CellSnapshot> cells;
  cells.reserve(snapshot_cell_bound(workbook, sheet));
  const SnapshotCellBlocks blocks(workbook, sheet, kSnapshotBlockRows,
                                  platform::shared_worker_pool());
  for (std::size_t block = 0; block < blocks.count(); ++block)
    blocks.visit(block, [&](const CellSnapshotView& cell) {
      cells.push_back({cell.row, cell.col, std::string(cell.input), cell.style});
    });
  return cells;
}

// A cell's text read on the pool ahead of its entry.
struct ReadCell {
  // The formula above may hold the same tree, which the loader tries before the content.
  bool try_copy = false;
  // Unset for a text seen to be a copy of the formula above, which is entered unread.
  std::optional<std::expected<formula::CellContent, formula::EngineError>> content;
};

// Cells read per pool task, and per round of reading before the round's cells are entered.
constexpr std::size_t kReadBlockCells = 1024;
constexpr std::size_t kReadRoundCells = 64 * kReadBlockCells;

// Reads the texts of one block. A formula right below a formula of the block is compared with
// the tree above moved down by the copy test, and only read when it differs; the first formula
// of a column in the block may copy one outside it, so the loader tests it.
void read_block(std::span<const CellSnapshot> cells, std::span<ReadCell> reads) {
  struct Column {
    std::uint32_t row = 0;       // the last formula read
    std::uint32_t head_row = 0;  // where the tree is written for
    std::shared_ptr<const formula::Expr> head;
  };
  std::unordered_map<std::uint32_t, Column> columns;
  std::string printed;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellSnapshot& cell = cells[i];
    if (cell.input.empty()) continue;
    ReadCell& read = reads[i];
    const bool formula = cell.input.starts_with('=');
    auto column = formula ? columns.find(cell.col) : columns.end();
    if (column != columns.end() && column->second.head && column->second.row + 1 == cell.row) {
      if (formula::prints_as_moved_formula(cell.input, *column->second.head,
                                           std::int64_t{cell.row} - column->second.head_row, 0,
                                           printed)) {
        read.try_copy = true;
        column->second.row = cell.row;
        continue;
      }
    } else {
      read.try_copy = formula;
    }
    read.content = formula::parse_cell_content(cell.input, formula::CellTextSource::Printed);
    if (!formula) continue;
    const formula::CellContent::Formula* parsed =
        *read.content ? (*read.content)->as_formula() : nullptr;
    columns[cell.col] =
        parsed ? Column{cell.row, cell.row, parsed->expr} : Column{cell.row, cell.row, nullptr};
  }
}

// Enters the cell's content, its text read (or found to be a copy of its column's formula above).
void add_read_cell(CellBlockLoader& loader, const CellSnapshot& cell, ReadCell& read) {
  if (!read.content) {
    loader.add_fill_copy(cell.row, cell.col);
  } else if (auto* parsed = std::get_if<formula::CellContent::Formula>(&(*read.content)->data)) {
    loader.add_formula(cell.row, cell.col, std::move(*parsed), read.try_copy);
  } else if (auto* literal = std::get_if<formula::CellContent::Literal>(&(*read.content)->data)) {
    loader.add_literal(cell.row, cell.col, std::move(literal->value));
  } else {
    loader.add_literal(cell.row, cell.col, {});
  }
}

// One round of a sheet's cells, read and listed in its loader: the block to write, the mapped
// style of each cell listed, the formulas kept as texts, and the first fault met, which ends the
// round at the cell it names (the cells before it are as entering them one by one leaves them).
struct FilledRound {
  formula::CellBlock block;
  std::vector<StyleId> styles;
  std::vector<SnapshotRepair> repairs;
  std::optional<ModelError> fault;
};

FilledRound fill_round(std::span<const CellSnapshot> round, std::uint32_t sheet_index,
                       const std::vector<StyleId>& style_map,
                       std::span<const formula::SharedText> long_texts, CellBlockLoader& loader,
                       platform::WorkerPool& pool) {
  std::vector<ReadCell> reads(round.size());
  pool.run((round.size() + kReadBlockCells - 1) / kReadBlockCells, [&](std::size_t block) {
    const std::size_t at = block * kReadBlockCells;
    const std::size_t count = std::min(kReadBlockCells, round.size() - at);
    read_block(round.subspan(at, count), std::span(reads).subspan(at, count));
  });
  FilledRound filled;
  filled.styles.reserve(round.size());
  for (std::size_t index = 0; index < round.size(); ++index) {
    const CellSnapshot& cell = round[index];
    ReadCell& read = reads[index];
    const bool on_grid = cell.row <= kLastRow && cell.col <= kLastCol;
    if (!cell.input.empty() && cell.text) {
      filled.fault = invalid_snapshot(
          fmt::format("cell {},{}: both an input and a long text", cell.row, cell.col));
      break;
    }
    if (!cell.input.empty()) {
      if (read.content && !*read.content &&
          read.content->error().kind == formula::EngineError::Kind::InvalidFormula) {
        filled.repairs.push_back(
            {sheet_index, cell.row, cell.col, cell.input, read.content->error().parse_message});
        read.content = formula::CellContent::literal(formula::Value::text(cell.input));
      }
      if (read.content && !*read.content) {
        filled.fault = ModelError::from_engine(std::move(read.content->error()));
        break;
      }
      if (!on_grid) {
        filled.fault = coordinate_out_of_range();
        break;
      }
      add_read_cell(loader, cell, read);
    } else if (cell.text) {
      // A listed text is the cell's literal text as it stood, kept once for every cell naming it.
      if (*cell.text >= long_texts.size()) {
        filled.fault = invalid_snapshot(
            fmt::format("cell {},{}: no long text {}", cell.row, cell.col, *cell.text));
        break;
      }
      if (!on_grid) {
        filled.fault = coordinate_out_of_range();
        break;
      }
      loader.add_text(cell.row, cell.col, long_texts[*cell.text]);
    }
    auto style = mapped_style(cell.style, style_map);
    if (!style) {
      filled.fault = std::move(style.error());
      break;
    }
    if (!on_grid) {
      filled.fault = coordinate_out_of_range();
      break;
    }
    filled.styles.push_back(**style);
  }
  filled.block = loader.take_block();
  return filled;
}

}  // namespace

std::size_t snapshot_cell_bound(const Workbook& workbook, SheetId sheet) {
  return workbook.engine.sheet_cell_count(sheet) + workbook.sheet_model(sheet).cell_styles().size();
}

ListedTexts::ListedTexts(const Workbook& workbook) {
  // Counted by address in a first walk; only texts met twice are copied, once each.
  struct Seen {
    std::string_view text;
    std::uint32_t uses = 0;
    std::uint32_t first = 0;
  };
  std::unordered_map<const char*, Seen> seen;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    workbook.engine.visit_texts_and_formulas(
        {sheet, 0, 0, kLastRow, kLastCol},
        [&](std::uint32_t, std::uint32_t, bool formula, std::string_view text) {
          if (formula || text.size() < kListedTextBytes) return;
          Seen& entry = seen.try_emplace(text.data(), Seen{text, 0, static_cast<std::uint32_t>(seen.size())})
                            .first->second;
          ++entry.uses;
        });
  }
  std::vector<std::pair<std::uint32_t, const Seen*>> shared;
  for (const auto& [address, entry] : seen) {
    if (entry.uses > 1) shared.emplace_back(entry.first, &entry);
  }
  std::ranges::sort(shared);
  texts_.reserve(shared.size());
  for (const auto& [first, entry] : shared) {
    places_.emplace(entry->text.data(), static_cast<std::uint32_t>(texts_.size()));
    texts_.emplace_back(entry->text);
  }
}

std::optional<std::uint32_t> ListedTexts::place_of(std::string_view stored) const {
  if (stored.size() < kListedTextBytes) return std::nullopt;
  const auto found = places_.find(stored.data());
  if (found == places_.end()) return std::nullopt;
  return found->second;
}

SnapshotCellBlocks::SnapshotCellBlocks(const Workbook& workbook, SheetId sheet,
                                       std::uint32_t block_rows, platform::WorkerPool& pool,
                                       const ListedTexts* listed)
    : block_rows_(block_rows),
      listed_(listed),
      inputs_(workbook.engine.stored_input_blocks(sheet, block_rows, pool)) {
  workbook.sheet_model(sheet).cell_styles().for_each(
      [&](std::uint64_t key, const StyleId& style) { styled_.emplace_back(key, style); });
  std::ranges::sort(styled_);
  const std::size_t styled_blocks =
      styled_.empty() ? 0 : formula::position_row(styled_.back().first) / block_rows + 1;
  count_ = std::max(inputs_.count(), styled_blocks);
}

SheetSnapshot sheet_to_snapshot(const Workbook& workbook, SheetId sheet, std::string_view name) {
  SheetSnapshot snapshot = sheet_records(workbook, sheet, name);
  snapshot.cells = snapshot_cells(workbook, sheet);
  return snapshot;
}

WorkbookSnapshot workbook_to_snapshot(const Workbook& workbook) {
  WorkbookSnapshot snapshot = workbook_records(workbook);
  const std::vector<std::pair<SheetId, std::string>> order = workbook.sheet_ids_in_order();
  for (std::size_t sheet_idx = 0; sheet_idx < order.size(); ++sheet_idx)
    snapshot.sheets[sheet_idx].cells = snapshot_cells(workbook, order[sheet_idx].first);
  return snapshot;
}

WorkbookSnapshot workbook_records(const Workbook& workbook) {
  WorkbookSnapshot snapshot;
  for (const auto& [sheet, name] : workbook.sheet_ids_in_order())
    snapshot.sheets.push_back(sheet_records(workbook, sheet, name));
  snapshot.styles = workbook.styles.styles();
  snapshot.names =
      rescope_names_to_tab_index(collect_name_snapshots(workbook), workbook.engine.sheet_order());
  snapshot.persons = workbook.persons;
  snapshot.protection = workbook.protection;
  snapshot.table_styles = workbook.table_styles;
  snapshot.calc = workbook.calc;
  snapshot.pivot_caches = workbook.pivot_caches;
  snapshot.slicer_caches = workbook.slicer_caches;
  return snapshot;
}

std::expected<LoadedWorkbook, ModelError> workbook_from_snapshot(WorkbookSnapshot snapshot,
                                                                 platform::WorkerPool& pool) {
  using Fail = std::unexpected<ModelError>;
  if (snapshot.sheets.empty()) return Fail(invalid_snapshot("a workbook needs at least one sheet"));
  LoadedWorkbook loaded{std::make_unique<Workbook>(), {}};
  Workbook& workbook = *loaded.workbook;

  StyleTableFromList styles = style_table_from_list(snapshot.styles);
  workbook.styles = std::move(styles.table);
  const std::vector<StyleId>& style_map = styles.ids;

  std::vector<SheetId> sheet_ids;
  for (const SheetSnapshot& sheet : snapshot.sheets) {
    if (sheet_ids.empty()) {
      if (auto renamed = workbook.rename_sheet(0, sheet.name); !renamed) {
        return Fail(renamed.error());
      }
      sheet_ids.push_back(0);
    } else {
      auto added = workbook.add_sheet(sheet.name);
      if (!added) return Fail(added.error());
      sheet_ids.push_back(*added);
    }
  }

  for (const NameSnapshot& name : snapshot.names) {
    std::optional<SheetId> scope;
    if (name.local_sheet) {
      if (*name.local_sheet >= sheet_ids.size()) {
        return Fail(
            invalid_snapshot(fmt::format("name {}: no sheet {}", name.name, *name.local_sheet)));
      }
      scope = sheet_ids[*name.local_sheet];
    }
    NameDef def{name.name, scope, name.refers_to, name.comment, name.hidden, name.builtin};
    if (auto defined = workbook.define_name(def); !defined) return Fail(defined.error());
  }

  if (auto checked = check_table_styles(snapshot.table_styles); !checked) {
    return Fail(checked.error());
  }
  workbook.table_styles = std::move(snapshot.table_styles);
  workbook.persons = std::move(snapshot.persons);
  if (auto checked = check_snapshot_pivots(snapshot.sheets); !checked) return Fail(checked.error());
  workbook.pivot_caches = std::move(snapshot.pivot_caches);

  std::vector<formula::SharedText> long_texts;
  long_texts.reserve(snapshot.long_texts.size());
  for (std::string& text : snapshot.long_texts) {
    long_texts.emplace_back(text);
    std::string().swap(text);
  }

  workbook.begin_change_tracking();
  for (std::size_t sheet_idx = 0; sheet_idx < snapshot.sheets.size(); ++sheet_idx) {
    SheetSnapshot& sheet = snapshot.sheets[sheet_idx];
    const SheetId id = sheet_ids[sheet_idx];
    if (auto set = workbook.set_sheet_format(id, sheet.format.default_col_width,
                                             sheet.format.default_row_height);
        !set) {
      return Fail(set.error());
    }
    if (auto set = workbook.set_sheet_tab_color(id, sheet.tab_color); !set)
      return Fail(set.error());
    if (auto set = workbook.set_sheet_view(id, sheet.view); !set) return Fail(set.error());
    if (auto set = workbook.set_merges(id, std::move(sheet.merges)); !set) return Fail(set.error());
    if (auto set = workbook.set_page_setup(id, std::move(sheet.page_setup)); !set)
      return Fail(set.error());
    if (auto set = workbook.set_outline_props(id, sheet.outline.summary_below,
                                              sheet.outline.summary_right);
        !set) {
      return Fail(set.error());
    }
    if (auto set = workbook.set_page_breaks(id, false, std::move(sheet.row_breaks)); !set) {
      return Fail(set.error());
    }
    if (auto set = workbook.set_page_breaks(id, true, std::move(sheet.col_breaks)); !set) {
      return Fail(set.error());
    }
    if (auto set = add_cf_rules(workbook, id, std::move(sheet.conditional_formats)); !set) {
      return Fail(set.error());
    }
    if (auto set = set_sheet_validations(workbook, id, std::move(sheet.validations)); !set) {
      return Fail(set.error());
    }
    if (auto set = set_filter_state(workbook, id, std::move(sheet.auto_filter)); !set) {
      return Fail(set.error());
    }
    if (auto set = set_sort_state(workbook, id, std::move(sheet.sort_state)); !set) {
      return Fail(set.error());
    }
    if (auto set = set_sheet_charts(workbook, id, std::move(sheet.charts)); !set) {
      return Fail(set.error());
    }
    if (auto set = set_sheet_pictures(workbook, id, std::move(sheet.pictures)); !set) {
      return Fail(set.error());
    }
    if (auto set = set_sparkline_groups(workbook, id, std::move(sheet.sparklines)); !set) {
      return Fail(set.error());
    }
    if (auto model = workbook.sheet_model_mut(id)) {
      (*model)->chart_sheet = sheet.chart_sheet;
      (*model)->protection = std::move(sheet.protection);
    }
    // Before the cells, so that their structured references resolve as they are registered.
    if (!sheet.tables.empty()) {
      if (auto set = set_sheet_tables(workbook, id, std::move(sheet.tables)); !set) {
        return Fail(set.error());
      }
    }
    if (auto set = add_notes(workbook, id, std::move(sheet.notes)); !set) return Fail(set.error());
    if (auto set = add_threads(workbook, id, std::move(sheet.threads)); !set) {
      return Fail(set.error());
    }
    if (auto set = add_hyperlinks(workbook, id, std::move(sheet.hyperlinks)); !set) {
      return Fail(set.error());
    }

    for (ColSnapshot& col : sheet.cols) {
      auto style = mapped_style(col.info.style, style_map);
      if (!style) return Fail(style.error());
      if (col.col > kLastCol) return Fail(coordinate_out_of_range());
      if (col.info.width && !valid_size(*col.info.width)) {
        return Fail(ModelError::invalid_dimension(*col.info.width));
      }
      col.info.style = *style;
      if (auto set = workbook.set_col_info(id, col.col, col.info); !set) return Fail(set.error());
    }
    for (RowSnapshot& row : sheet.rows) {
      auto style = mapped_style(row.info.style, style_map);
      if (!style) return Fail(style.error());
      row.info.style = *style;
      if (auto set = workbook.set_row_info(id, row.row, row.info); !set) return Fail(set.error());
    }
    std::size_t filled = 0;
    std::size_t formulas = 0;
    for (const CellSnapshot& cell : sheet.cells) {
      filled += !cell.input.empty() || cell.text;
      formulas += cell.input.starts_with('=');
    }
    if (auto reserved = workbook.engine.reserve_cells(id, filled, formulas); !reserved) {
      return Fail(ModelError::from_engine(std::move(reserved.error())));
    }
    // A round of cells is read and listed for the engine on the pool while the round before it
    // is written; the loader goes from one round's task to the next. A sheet of one round has
    // nothing to overlap and is read here, without a thread of its own.
    CellBlockLoader loader(id);
    const std::launch policy =
        sheet.cells.size() <= kReadRoundCells ? std::launch::deferred : std::launch::async;
    const auto fill = [&](std::size_t first) {
      return std::async(policy, [&, first] {
        const std::size_t count = std::min(kReadRoundCells, sheet.cells.size() - first);
        return fill_round(std::span(sheet.cells).subspan(first, count),
                          static_cast<std::uint32_t>(sheet_idx), style_map, long_texts, loader,
                          pool);
      });
    };
    std::future<FilledRound> ahead;
    if (!sheet.cells.empty()) ahead = fill(0);
    for (std::size_t first = 0; first < sheet.cells.size(); first += kReadRoundCells) {
      FilledRound round = ahead.get();
      if (!round.fault && first + kReadRoundCells < sheet.cells.size())
        ahead = fill(first + kReadRoundCells);
      for (std::size_t at = 0; at < round.styles.size(); ++at) {
        const CellSnapshot& cell = sheet.cells[first + at];
        const CellRef ref{id, cell.row, cell.col};
        StyleId style = round.styles[at];
        // A cell stored with a later entry equal to the default is the own default that keeps
        // it plain under a styled row or column (the writer lists the style table whole).
        if (style == 0 && cell.style != 0 && workbook.cell_style_id(ref) != 0)
          style = workbook.styles.own_default_style();
        // A fresh sheet has no own styles: style 0 changes nothing unless the cell came before.
        if (style == 0 && workbook.cell_style_id_in(ref) == 0) continue;
        if (auto set = workbook.set_cell_style_id(ref, style); !set) return Fail(set.error());
      }
      std::ranges::move(round.repairs, std::back_inserter(loaded.repairs));
      if (round.fault) return Fail(std::move(*round.fault));
      if (auto written = CellBlockLoader::write_block(workbook.engine, round.block); !written)
        return Fail(written.error());
    }
    // The sheet's records are spent: the next sheet is built beside the cells already loaded, not
    // beside these as well.
    std::vector<CellSnapshot>().swap(sheet.cells);
  }
  // After every sheet's charts are in, so that pivot charts take the outputs; before the
  // recalculation, so that GETPIVOTDATA finds its areas. The rendered cells came with the cells.
  for (std::size_t sheet_idx = 0; sheet_idx < snapshot.sheets.size(); ++sheet_idx) {
    std::vector<PivotTable>& pivots = snapshot.sheets[sheet_idx].pivots;
    if (pivots.empty()) continue;
    if (auto set = set_sheet_pivots(workbook, sheet_ids[sheet_idx], std::move(pivots)); !set)
      return Fail(set.error());
  }
  workbook.engine.flush_changes_recalculating_all();

  // Every sheet's tables and pivot tables stand now, which the slicer sources name. Slicers
  // without any cache have nothing to show, and are left out rather than failing the load.
  if (!snapshot.slicer_caches.empty()) {
    std::vector<std::vector<Slicer>> slicers;
    for (SheetSnapshot& sheet : snapshot.sheets)
      slicers.push_back(std::move(sheet.slicers));
    if (auto set = set_slicers(workbook, {std::move(snapshot.slicer_caches),
                                          snapshot_slicers_by_sheet(sheet_ids, slicers)});
        !set) {
      return Fail(set.error());
    }
  }

  for (std::size_t sheet_idx = 0; sheet_idx < snapshot.sheets.size(); ++sheet_idx) {
    const SheetSnapshot& sheet = snapshot.sheets[sheet_idx];
    // A hide that would leave no sheet visible is refused, and the sheet stays visible.
    if (sheet.hidden)
      (void)workbook.set_sheet_hidden(sheet_ids[sheet_idx], true, sheet.very_hidden);
  }
  workbook.set_calc_settings(snapshot.calc);
  workbook.set_workbook_protection(std::move(snapshot.protection));
  return loaded;
}

}  // namespace norva::model
