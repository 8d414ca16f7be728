#include "norva/engine_formula/cell_ref.hpp"
#include "norva/xlsx/worksheet.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/filters.hpp"
#include "norva/xlsx/protection.hpp"
#include "norva/xlsx/sparklines.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

using ooxml::ReadError;
using ooxml::XmlEventKind;
using ooxml::XmlTag;

namespace {

template <class T>
std::expected<void, ReadError> model_step(std::expected<T, model::ModelError> done) {
  if (!done) return std::unexpected(ReadError::model(std::move(done.error())));
  return {};
}

std::optional<std::string> attr_string(const XmlTag& tag, std::string_view name) {
  if (auto value = ooxml::start_tag_attr(tag, name)) return std::string(*value);
  return std::nullopt;
}

// A print settings element's own attributes as written: a prefixed one (the printer settings'
// relationship, namespace declarations) names what the save does not write with it.
model::KeptElement kept_element(const XmlTag& tag) {
  model::KeptElement kept;
  for (const auto& [name, value] : ooxml::start_tag_attributes(tag)) {
    if (name.empty() || name.find(':') != std::string_view::npos || name == "xmlns") continue;
    kept.attributes.emplace_back(name, value);
  }
  return kept;
}

bool bool_attr(const XmlTag& tag, std::string_view name, bool fallback) {
  return ooxml::start_tag_bool_attr(tag, name).value_or(fallback);
}

// The attributes of a streamed tag that a hot element reads, each the first of its local name as
// start_tag_attr finds it, in one pass over the attributes rather than one per name.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> first_attrs(
    const XmlTag& tag, const std::array<std::string_view, N>& names) {
  std::array<std::optional<std::string_view>, N> values;
  for (const auto& [qualified, value] : *tag.streamed_attributes()) {
    if (qualified.empty()) continue;
    const std::string_view name = ooxml::local_name(qualified);
    for (std::size_t idx = 0; idx < N; ++idx) {
      // By hand: the names are a few bytes, and a library compare costs a call per attribute.
      const std::string_view want = names[idx];
      bool same = name.size() == want.size();
      for (std::size_t at = 0; same && at < want.size(); ++at) same = name[at] == want[at];
      if (same) {
        if (!values[idx]) values[idx] = value;
        break;
      }
    }
  }
  return values;
}

// An outlineLevel value: one past a byte, or not a number, reads as none; above 7 as the deepest.
std::uint8_t outline_level(std::optional<std::string_view> text) {
  const std::optional<std::uint32_t> level = text ? ooxml::parse_u32(*text) : std::nullopt;
  return level && *level <= 255 ? static_cast<std::uint8_t>(std::min<std::uint32_t>(*level, 7)) : 0;
}

// A split or pane size: rounded half away from zero, clamped to 32 bits; bad values count 0.
std::uint32_t split_value(const XmlTag& tag, std::string_view name) {
  const std::optional<double> value = ooxml::attr_f64(tag, name);
  if (!value || !std::isfinite(*value) || *value < 0) return 0;
  const double rounded = std::round(*value);
  return rounded >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rounded);
}

std::optional<model::StyleId> mapped_style(const std::vector<model::StyleId>& style_map,
                                           std::optional<std::uint32_t> index) {
  if (!index) return std::nullopt;
  const model::StyleId id = *index < style_map.size() ? style_map[*index] : 0;
  if (id == 0) return std::nullopt;
  return id;
}

// Merges of a part with overlaps are checked one by one, each against those kept before it.
constexpr std::size_t kMaxMergesOneByOne = 16384;

enum class Target : std::uint8_t { None, Value, Formula, Inline };
enum class BreakMode : std::uint8_t { None, Rows, Cols };

// Column records as later `col` elements leave them: intervals that later elements overwrite,
// so a part repeating wide `col` elements costs its own size, not columns times elements.
class ColumnRuns {
 public:
  void assign(std::uint32_t first, std::uint32_t last, const model::ColInfo& info) {
    auto it = runs_.lower_bound(first);
    if (it != runs_.begin()) {
      auto before = std::prev(it);
      if (before->second.last >= first) {
        Run tail = before->second;
        before->second.last = first - 1;
        if (tail.last > last) runs_.emplace(last + 1, Run{tail.last, tail.info});
      }
    }
    it = runs_.lower_bound(first);
    while (it != runs_.end() && it->first <= last) {
      if (it->second.last > last) {
        Run tail = it->second;
        runs_.erase(it);
        runs_.emplace(last + 1, Run{tail.last, tail.info});
        break;
      }
      it = runs_.erase(it);
    }
    runs_.emplace(first, Run{last, info});
  }
  template <class Fn>
  std::expected<void, ReadError> apply(Fn&& fn) const {
    for (const auto& [first, run] : runs_) {
      for (std::uint32_t col = first;; ++col) {
        if (auto done = fn(col, run.info); !done) return done;
        if (col == run.last) break;
      }
    }
    return {};
  }

 private:
  struct Run {
    std::uint32_t last;
    model::ColInfo info;
  };
  std::map<std::uint32_t, Run> runs_;
};

// A row's record, set as its `row` element is met.
struct RowStep {
  std::uint32_t index = 0;
  model::RowInfo info;
};
// Any other change of the workbook an element of the cells' stretch makes.
using WorkbookStep = std::function<std::expected<void, ReadError>(SheetReadContext&)>;

struct StyledCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::StyleId style = 0;
};

using SheetStep = std::variant<RowStep, WorkbookStep>;

// The columns of a stretch whose cells its worker typed as the sheet stores them, and their
// styles: cells none of which can fail, warn or depend on the cells before them, so that they go
// in whole, before the stretch's other cells.
struct LiteralCells {
  std::vector<formula::LiteralColumn> columns;  // ascending by column
  std::vector<StyledCell> styles;
  std::size_t cells = 0;  // the stretch's `c` elements
  std::vector<std::uint32_t> kept_at;  // where each cell left to read stands among them
  std::uint32_t first_row = 0;  // of the stretch's first cell and its last
  std::uint32_t last_row = 0;
};

// A stretch of the part as the scanner hands it on: the workbook changes met while its cells were
// read, which go in before those cells, as they did when one thread read the part; the last piece
// says where the reading stopped. A piece holds kCellBatch cells, where one thread cuts the part
// into pieces, literal ones counted.
struct SheetPiece {
  std::vector<SheetStep> steps;
  std::vector<PendingCell> cells;
  // By cell, up to the last one whose formula its stretch's worker read: what it read.
  std::vector<std::optional<OwnFormula>> formulas;
  // Literal stretches, each after the cells listed before it.
  std::vector<std::pair<std::size_t, LiteralCells>> literals;
  // The literal cells counted in the piece: its share of those listed, or of a stretch of the
  // piece before it.
  std::size_t literal_count = 0;
  std::optional<ReadError> fault;  // the part's reading stopped here; the cells are not read
  std::exception_ptr thrown;       // a programming fault or a failed allocation of the scanner
  bool last = false;

  std::size_t count() const { return cells.size() + literal_count; }
  void clear() {
    steps.clear();
    cells.clear();
    formulas.clear();
    literals.clear();
    literal_count = 0;
    fault.reset();
    thrown = nullptr;
    last = false;
  }
};

// Takes a filled piece and leaves an empty one in its place; false when the reading is to stop.
using PieceSink = std::function<bool(SheetPiece&)>;

// Where rows and cells without a position of their own go.
struct RowCursor {
  std::uint32_t row_counter = 0;  // the next row without `r`
  std::uint32_t current_row = 0;
  std::uint32_t col_counter = 0;  // the next cell without a usable `r`
};

// The rows of the cells' stretch are cut into stretches about this long, read on the workers.
constexpr std::size_t kStretchBytes = 256 * 1024;
// The first round's stretches, each round's twice the round's before up to kStretchBytes. The
// cells wait for the first round, read while the shared strings are: a short one (a piece of
// cells or more) lets them start sooner, while the longer rounds after it are read.
constexpr std::size_t kFirstStretchBytes = 64 * 1024;
// Workers reading stretches at most, one of them putting in the round before. Since the workers
// type the literal columns, the thread entering the cells takes a round faster than a round is
// read, so the reading decides the pace: as many workers as the pool has, within a bound, as each
// one adds its stretches in flight to the peak (8 to 12 workers: a 1M-row open a sixth faster,
// 5 MB more at its peak).
constexpr std::size_t kStretchWorkers = 16;

// A stretch of whole rows read on a worker: what the scanner would have met in it, to go in as
// if it had.
struct RowStretch {
  std::size_t begin = 0;  // bytes after the scanner's reader's next token
  std::size_t size = 0;
  std::vector<PendingCell> cells;
  StretchFormulas formulas;              // read_stretch_formulas of `cells`
  std::vector<SheetStep> steps;           // row records only
  std::vector<std::size_t> steps_after;   // the cells closed before each step
  RowCursor cursor;                       // as the stretch leaves it
  // Read as the scanner would have read it: only cells and rows, all closed at its end, and no
  // fault. Otherwise the scanner reads it itself.
  bool clean = false;
  // Read without knowing the cursor it starts from, which it turned out to need.
  bool needs_cursor = false;
  // It holds an array formula, whose range the cells after it must be checked against.
  bool has_array = false;
  // Its columns of literal cells typed, `cells` left with the others; the rows all go before them.
  std::optional<LiteralCells> literals;
};

// A cell on the grid holding a plain number (see plain_number), a listed shared string, or
// nothing but a style.
bool literal_cell(const SharedStrings& strings, const PendingCell& cell) {
  if (cell.formula_kind || cell.inline_text || cell.row > formula::kLastRow || cell.col > formula::kLastCol)
    return false;
  if (cell.type == "n") return cell.number || !cell.value_text;
  return cell.type == "s" && listed_shared_string(strings, cell);
}

// The stretch's columns that hold only literal cells typed, the other cells left in `cells`, when
// the cells are all on the grid and in reading order, every row record is on the grid and there
// is no array formula; none otherwise.
std::optional<LiteralCells> typed_literals(const SheetReadContext& context, std::vector<PendingCell>& cells,
                                          const std::vector<SheetStep>& steps, bool has_array) {
  if (cells.empty() || has_array) return std::nullopt;
  for (const SheetStep& step : steps) {
    if (std::get<RowStep>(step).index > formula::kLastRow) return std::nullopt;
  }
  std::uint64_t last = 0;
  std::uint32_t last_col = 0;
  for (const PendingCell& cell : cells) {
    if (cell.row > formula::kLastRow || cell.col > formula::kLastCol) return std::nullopt;
    const std::uint64_t position = formula::pack_position(cell.row, cell.col) + 1;
    if (position <= last) return std::nullopt;
    last = position;
    last_col = std::max(last_col, cell.col);
  }
  constexpr std::uint32_t kNone = ~std::uint32_t{0}, kKept = kNone - 1;
  // A worker's stretch may be read before the table is: it waits for it here.
  const SharedStrings& strings = context.shared_strings.table();
  // By column: kKept for one holding a cell to read, else where it is in `columns` once met.
  std::vector<std::uint32_t> slot_of(std::size_t{last_col} + 1, kNone);
  for (const PendingCell& cell : cells) {
    if (!literal_cell(strings, cell)) slot_of[cell.col] = kKept;
  }
  if (std::ranges::none_of(cells, [&](const PendingCell& cell) { return slot_of[cell.col] != kKept; }))
    return std::nullopt;
  LiteralCells out;
  out.cells = cells.size();
  out.first_row = cells.front().row;
  out.last_row = cells.back().row;
  std::vector<PendingCell> kept;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    PendingCell& cell = cells[i];
    std::uint32_t& slot = slot_of[cell.col];
    if (slot == kKept) {
      out.kept_at.push_back(static_cast<std::uint32_t>(i));
      kept.push_back(std::move(cell));
      continue;
    }
    if (cell.style_index < context.style_map.size() && context.style_map[cell.style_index] != 0)
      out.styles.push_back({cell.row, cell.col, context.style_map[cell.style_index]});
    const formula::SharedText* text = cell.type == "s" ? listed_shared_string(strings, cell) : nullptr;
    if (!cell.number && !text) continue;
    if (slot == kNone) {
      slot = static_cast<std::uint32_t>(out.columns.size());
      out.columns.push_back({cell.col, {}});
    }
    if (text)
      out.columns[slot].run.add_shared(cell.row, *text);
    else
      out.columns[slot].run.add_number(cell.row, *cell.number);
  }
  std::ranges::sort(out.columns, {}, &formula::LiteralColumn::col);
  // Freed here rather than on the thread entering the cells.
  cells = std::move(kept);
  return out;
}

std::expected<void, ReadError> take_literals(SheetReadContext& context, LiteralCells& literals) {
  if (auto written = model_step(context.cells.write_literal_runs(context.workbook.engine, literals.columns));
      !written)
    return written;
  for (const StyledCell& cell : literals.styles) {
    if (auto styled = model_step(context.workbook.set_cell_style_id({context.sheet, cell.row, cell.col}, cell.style));
        !styled)
      return styled;
  }
  return {};
}

// The cells' side of a piece: its steps in order, then its cells and literal stretches.
std::expected<void, ReadError> take_piece(SheetReadContext& context, SheetPiece& piece) {
  if (piece.thrown) std::rethrow_exception(piece.thrown);
  for (SheetStep& step : piece.steps) {
    std::expected<void, ReadError> done;
    if (const RowStep* row = std::get_if<RowStep>(&step)) {
      done = model_step(context.workbook.set_row_info(context.sheet, row->index, row->info));
    } else {
      done = std::get<WorkbookStep>(step)(context);
    }
    if (!done) return done;
  }
  if (piece.fault) return std::unexpected(std::move(*piece.fault));
  const std::span<const PendingCell> cells = piece.cells;
  const std::span<std::optional<OwnFormula>> formulas = piece.formulas;
  // The readings end at the piece's last cell that has one.
  const auto formulas_of = [&](std::size_t from, std::size_t to) {
    const std::size_t begin = std::min(from, formulas.size());
    return formulas.subspan(begin, std::min(to, formulas.size()) - begin);
  };
  std::size_t from = 0;
  for (auto& [before, literals] : piece.literals) {
    if (auto read = read_cells(context, cells.subspan(from, before - from), formulas_of(from, before)); !read)
      return read;
    if (auto taken = take_literals(context, literals); !taken) return taken;
    from = before;
  }
  return read_cells(context, cells.subspan(from), formulas_of(from, cells.size()));
}

// The pieces between the scanner's thread and the cells' side: a few ahead at most, their
// vectors handed back to be filled again, so the memory is bounded by the pieces, not the part.
class PieceQueue {
 public:
  static constexpr std::size_t kAhead = 2;

  // The scanner's hand-over; false once the cells' side has stopped.
  bool hand_on(SheetPiece& piece, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [&] { return full_.size() < kAhead || stopped_; }) || stopped_) return false;
    full_.push_back(std::move(piece));
    piece = SheetPiece{};
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  SheetPiece take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !full_.empty(); });
    SheetPiece piece = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return piece;
  }

  void give_back(SheetPiece piece) {
    piece.clear();
    std::lock_guard lock(mutex_);
    if (spare_.size() < kAhead) spare_.push_back(std::move(piece));
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<SheetPiece> full_;
  std::vector<SheetPiece> spare_;
  bool stopped_ = false;
};

// The forward pass over the part's events: cells gathered into pieces, the workbook changes met
// among them recorded as steps, and what is applied once the cells are in kept for `finish`. It
// reads only the style tables of the context, so it may run on a thread of its own.
class SheetScanner {
 public:
  SheetScanner(const SheetReadContext& context, std::string_view part)
      : context_(context), style_map_(context.style_map), part_(part) {
    filters_.dxfs = context.dxfs;
    piece_.cells.reserve(kCellBatch);
  }

  // Hands on every piece of the part through `sink`, the last one marked, unless the sink stops it.
  // With `threads` above one the rows are cut into stretches read on as many workers, at most
  // kStretchWorkers.
  void run(ooxml::XmlByteSource source, const PieceSink& sink, std::size_t threads) {
    sink_ = &sink;
    split_threads_ = std::min(threads, kStretchWorkers);
    ooxml::XmlStreamReader reader(std::move(source), part_);
    auto done = scan(reader);
    if (stopped_) return;
    if (!done) {
      piece_.cells.clear();
      piece_.formulas.clear();
      piece_.literals.clear();
      piece_.fault = std::move(done.error());
    }
    piece_.last = true;
    sink(piece_);
  }

  // What the part sets once its cells are in.
  std::expected<void, ReadError> finish(SheetReadContext& context) {
    model::Workbook& workbook = context.workbook;
    const formula::SheetId sheet = context.sheet;
    context.hyperlinks = std::move(hyperlinks_);
    context.drawing_rel_id = std::move(drawing_rel_id_);
    auto columns = columns_.apply([&](std::uint32_t col, const model::ColInfo& info) {
      return model_step(workbook.set_col_info(sheet, col, info));
    });
    if (!columns) return columns;
    if (auto done = model_step(workbook.set_sheet_view(sheet, view_)); !done) return done;
    if (auto done = model_step(workbook.set_page_setup(sheet, std::move(page_setup_))); !done) return done;
    if (auto done = model_step(workbook.set_page_breaks(sheet, false, std::move(row_breaks_))); !done)
      return done;
    if (auto done = model_step(workbook.set_page_breaks(sheet, true, std::move(col_breaks_))); !done)
      return done;
    std::string refused = add_merges(workbook, sheet);
    if (!refused.empty()) {
      ooxml::PendingWarning warning = ooxml::warning("xlsx.sheet.mergeInvalid");
      ooxml::warn_arg(warning, "ranges", std::move(refused));
      push_sheet_warning(context, std::move(warning));
    }
    for (ooxml::PendingWarning& warning : dropped_) push_sheet_warning(context, std::move(warning));
    for (ooxml::PendingWarning& warning :
         read_conditional_formats(workbook, sheet, rule_trees_, context.dxfs))
      push_sheet_warning(context, std::move(warning));
    for (ooxml::PendingWarning& warning : read_sparklines(workbook, sheet, rule_trees_))
      push_sheet_warning(context, std::move(warning));
    return apply_filter_state(context, std::move(filters_));
  }

 private:
  // A stretch read on a worker: `bytes` from a point between tokens inside `outer_depth` elements,
  // from a cursor when it is known; with `literals`, its cells typed when they may be; with
  // `formulas`, the formulas of its cells read.
  static void read_stretch(const SheetReadContext& context, std::string_view part, std::string_view bytes,
                           std::size_t outer_depth, std::optional<RowCursor> cursor, bool literals,
                           bool formulas, RowStretch& out) {
    SheetScanner scanner(context, part);
    scanner.stretch_ = true;
    scanner.cursor_known_ = cursor.has_value();
    if (cursor) scanner.set_cursor(*cursor);
    scanner.piece_.cells.reserve(bytes.size() / 32);
    ooxml::XmlStreamReader reader(
        [bytes](std::span<char> to) mutable -> std::expected<std::size_t, ooxml::PackageError> {
          const std::size_t count = std::min(to.size(), bytes.size());
          std::memcpy(to.data(), bytes.data(), count);
          bytes.remove_prefix(count);
          return count;
        },
        part, outer_depth);
    const auto done = scanner.scan(reader);
    out.clean = done && !scanner.stopped_ && scanner.between_cells();
    out.needs_cursor = scanner.needs_cursor_;
    out.cells = std::move(scanner.piece_.cells);
    out.steps = std::move(scanner.piece_.steps);
    out.steps_after = std::move(scanner.steps_after_);
    out.cursor = scanner.cursor();
    out.has_array = scanner.met_array_;
    out.literals.reset();
    if (out.clean && literals) out.literals = typed_literals(context, out.cells, out.steps, out.has_array);
    out.formulas = {};
    if (out.clean && formulas) out.formulas = read_stretch_formulas(context, out.cells);
  }

  std::expected<void, ReadError> scan(ooxml::XmlStreamReader& reader) {
    reader_ = &reader;
    while (true) {
      auto event = reader.next();
      if (!event) return std::unexpected(std::move(event.error()));
      std::expected<void, ReadError> step;
      switch (event->kind) {
        case XmlEventKind::Start:
          step = on_tag(event->tag, false);
          if (step && event->tag.local_name() == "sheetData") split_rows(reader);
          break;
        case XmlEventKind::Empty:
          step = on_tag(event->tag, true);
          break;
        case XmlEventKind::End:
          on_end(ooxml::local_name(event->text));
          if (ooxml::local_name(event->text) == "row") split_rows(reader);
          break;
        case XmlEventKind::Text:
        case XmlEventKind::CData:
          if (target_ != Target::None) ooxml::push_text_event(buffer_, *event);
          break;
        case XmlEventKind::Reference:
          if (target_ != Target::None) ooxml::push_reference_event(buffer_, *event);
          break;
        case XmlEventKind::Eof:
          return {};
      }
      if (!step) return step;
      if (stopped_) return {};
    }
  }

  void change(WorkbookStep step) { piece_.steps.emplace_back(std::move(step)); }

  std::expected<void, ReadError> on_tag(const XmlTag& tag, bool empty) {
    const std::string_view name = tag.local_name();
    if (name == "c") return on_cell(tag, empty);
    if (on_cell_tag(name, tag, empty)) return {};
    auto done = on_sheet_tag(name, tag, empty);
    // A stretch holds only what a worker may read apart from the rest of the part.
    if (stretch_ && met_sheet_element_) stopped_ = true;
    return done;
  }

  // The elements inside cells, and rows: false for any other.
  bool on_cell_tag(std::string_view name, const XmlTag& tag, bool empty) {
    if (name == "f") {
      if (PendingCell* cell = open_cell()) {
        cell->formula_kind = attr_string(tag, "t").value_or("normal");
        if (cell->formula_kind == "array") met_array_ = true;
        cell->shared_index = ooxml::attr_u32(tag, "si");
        cell->formula_ref = attr_string(tag, "ref");
        cell->formula_text.clear();
        if (!empty) collect(Target::Formula);
      }
    } else if (name == "v") {
      if (!empty && in_cell_) collect(Target::Value);
    } else if (name == "is") {
      if (PendingCell* cell = open_cell()) cell->inline_text.emplace();
    } else if (name == "t") {
      if (!empty && in_cell_ && piece_.cells.back().inline_text && !phonetic_) collect(Target::Inline);
    } else if (name == "rPh") {
      if (!empty) phonetic_ = true;
    } else if (name == "row") {
      on_row(tag);
    } else {
      return false;
    }
    return true;
  }

  // The sheet's own elements: each sets `met_sheet_element_`, whether or not it changes anything.
  std::expected<void, ReadError> on_sheet_tag(std::string_view name, const XmlTag& tag, bool empty) {
    if (name == "col") {
      on_col(tag);
    } else if (name == "brk") {
      if (break_mode_ != BreakMode::None) {
        if (auto id = ooxml::attr_u32(tag, "id"); id && *id != 0)
          (break_mode_ == BreakMode::Rows ? row_breaks_ : col_breaks_).push_back(*id);
      }
    } else if (name == "pane") {
      if (view_state_ == 1) on_pane(tag);
    } else if (name == "tabColor") {
      change([color = read_color_tag(tag)](SheetReadContext& context) {
        return model_step(context.workbook.set_sheet_tab_color(context.sheet, color));
      });
    } else if (name == "colBreaks") {
      if (!empty) break_mode_ = BreakMode::Cols;
    } else if (name == "rowBreaks") {
      if (!empty) break_mode_ = BreakMode::Rows;
    } else if (name == "mergeCell") {
      if (auto ref = attr_string(tag, "ref")) merges_.push_back(std::move(*ref));
    } else if (name == "outlinePr") {
      change([below = bool_attr(tag, "summaryBelow", true),
              right = bool_attr(tag, "summaryRight", true)](SheetReadContext& context) {
        return model_step(context.workbook.set_outline_props(context.sheet, below, right));
      });
    } else if (name == "sheetView") {
      if (view_state_ == 0) {
        read_sheet_view_attrs(tag);
        view_state_ = empty ? 2 : 1;
      }
    } else if (name == "sheetFormatPr") {
      if (auto width = ooxml::attr_f64(tag, "defaultColWidth")) default_col_width_ = *width;
      if (auto height = ooxml::attr_f64(tag, "defaultRowHeight")) default_row_height_ = *height;
      change([width = default_col_width_, height = default_row_height_](SheetReadContext& context) {
        return model_step(context.workbook.set_sheet_format(context.sheet, width, height));
      });
    } else if (name == "sheetProtection") {
      change([protection = read_sheet_protection(tag_attrs(tag))](SheetReadContext& context) {
        return model_step(context.workbook.set_sheet_protection(context.sheet, protection));
      });
    } else if (name == "autoFilter" || name == "sortState") {
      auto tree = ooxml::read_element_tree(*reader_, tag, part_);
      if (!tree) return std::unexpected(std::move(tree.error()));
      read_filter_tree(filters_, *tree);
    } else if (name == "extLst" || name == "dataValidations" || name == "conditionalFormatting") {
      // Captured whole: their readers run once the cells are in.
      auto tree = ooxml::read_element_tree(*reader_, tag, part_);
      if (!tree) return std::unexpected(std::move(tree.error()));
      rule_trees_.push_back(std::move(*tree));
    } else if (name == "drawing") {
      drawing_rel_id_ = attr_string(tag, "id");
    } else if (name == "picture") {
      note_dropped("xlsx.sheet.backgroundPicture");
    } else if (name == "oleObjects") {
      note_dropped("xlsx.sheet.oleObjects");
    } else if (name == "controls") {
      note_dropped("xlsx.sheet.formControls");
    } else if (name == "customSheetViews") {
      // Each custom view holds print settings of its own, which are not the sheet's.
      if (!empty) in_custom_views_ = true;
    } else if (in_custom_views_) {
      return {};
    } else if (name == "pageSetUpPr") {
      page_setup_.page_setup_properties = kept_element(tag);
    } else if (name == "printOptions") {
      page_setup_.print_options = kept_element(tag);
    } else if (name == "pageMargins") {
      if (model::KeptElement margins = kept_element(tag); margins != model::usual_page_margins())
        page_setup_.margins = std::move(margins);
    } else if (name == "pageSetup") {
      page_setup_.setup = kept_element(tag);
    } else if (name == "headerFooter") {
      model::KeptElement kept = kept_element(tag);
      auto tree = ooxml::read_element_tree(*reader_, tag, part_);
      if (!tree) return std::unexpected(std::move(tree.error()));
      for (const ooxml::XmlChild& child : tree->children) {
        if (const ooxml::XmlNode* text = child.element()) kept.texts.emplace_back(text->name, ooxml::node_text(*text));
      }
      page_setup_.header_footer = std::move(kept);
    } else if (name == "hyperlink") {
      PendingHyperlink link{attr_string(tag, "ref"), attr_string(tag, "id"),
                            attr_string(tag, "location"), attr_string(tag, "display"),
                            attr_string(tag, "tooltip")};
      if (link.ref) hyperlinks_.push_back(std::move(link));
    } else {
      return {};
    }
    met_sheet_element_ = true;
    return {};
  }

  std::expected<void, ReadError> on_cell(const XmlTag& tag, bool empty) {
    // The cell is read in place at the batch's end; one opened inside it replaces it.
    if (in_cell_) piece_.cells.pop_back();
    PendingCell& cell = piece_.cells.emplace_back();
    const auto [ref, style, type, metadata] = first_attrs<4>(tag, {"r", "s", "t", "cm"});
    if (type) cell.type = std::string(*type);
    cell.style_index = style ? ooxml::parse_u32(*style).value_or(0) : 0;
    cell.has_metadata = metadata.has_value();
    std::optional<ooxml::CellPos> pos;
    if (ref) pos = ooxml::parse_a1_cell(*ref);
    if (!pos && !cursor_known_) lack_cursor();
    cell.row = pos ? pos->row : current_row_;
    cell.col = pos ? pos->col : col_counter_;
    col_counter_ = cell.col + 1;
    target_ = Target::None;
    in_cell_ = !empty;
    if (empty) end_cell();
    return {};
  }

  void on_row(const XmlTag& tag) {
    const auto [r_text, ht, custom_height, s, custom_format, hidden, level, collapsed] =
        first_attrs<8>(tag, {"r", "ht", "customHeight", "s", "customFormat", "hidden",
                             "outlineLevel", "collapsed"});
    const auto flag = [](const std::optional<std::string_view>& text) {
      return text && ooxml::attr_bool(*text).value_or(false);
    };
    const std::optional<std::uint32_t> r = r_text ? ooxml::parse_u32(*r_text) : std::nullopt;
    if (!cursor_known_ && !(r && *r != 0)) lack_cursor();
    cursor_known_ = true;
    const std::uint32_t index = r && *r != 0 ? *r - 1 : row_counter_;
    model::RowInfo info;
    const std::optional<double> height = ht ? ooxml::parse_f64(*ht) : std::nullopt;
    if (height && std::isfinite(*height) && *height >= 0 && flag(custom_height)) info.height = *height;
    // A row's format stands over its columns' even where it is the default look, so it is kept
    // as the default style rather than as none.
    if (const auto style = s ? ooxml::parse_u32(*s) : std::nullopt; style && flag(custom_format))
      info.style = mapped_style(style_map_, style).value_or(0);
    info.hidden = flag(hidden);
    info.outline_level = outline_level(level);
    info.collapsed = flag(collapsed);
    if (!info.is_default()) {
      if (stretch_) steps_after_.push_back(piece_.cells.size() - (in_cell_ ? 1 : 0));
      piece_.steps.emplace_back(RowStep{index, info});
    }
    current_row_ = index;
    row_counter_ = index + 1;
    col_counter_ = 0;
  }

  void on_col(const XmlTag& tag) {
    const std::optional<std::uint32_t> min = ooxml::attr_u32(tag, "min");
    const std::optional<std::uint32_t> max = ooxml::attr_u32(tag, "max");
    if (!min || !max || *min == 0 || *min > *max || *min - 1 > formula::kLastCol) return;
    model::ColInfo info;
    const std::optional<double> width = ooxml::attr_f64(tag, "width");
    if (width && std::isfinite(*width) && *width >= 0) {
      const std::optional<bool> custom = ooxml::start_tag_bool_attr(tag, "customWidth");
      if (custom ? *custom : std::abs(*width - default_col_width_) > 1e-9) info.width = *width;
    }
    info.hidden = bool_attr(tag, "hidden", false);
    info.outline_level = outline_level(ooxml::start_tag_attr(tag, "outlineLevel"));
    info.collapsed = bool_attr(tag, "collapsed", false);
    info.style = mapped_style(style_map_, ooxml::attr_u32(tag, "style"));
    if (info.is_default()) return;
    columns_.assign(*min - 1, std::min<std::uint32_t>(*max - 1, formula::kLastCol), info);
  }

  void read_sheet_view_attrs(const XmlTag& tag) {
    if (auto top_left = ooxml::start_tag_attr(tag, "topLeftCell")) {
      if (auto cell = ooxml::parse_a1_cell(*top_left)) {
        view_.top_row = cell->row;
        view_.left_col = cell->col;
      }
    }
    view_.show_gridlines = bool_attr(tag, "showGridLines", true);
    view_.show_headings = bool_attr(tag, "showRowColHeaders", true);
    const std::uint32_t zoom = ooxml::attr_u32(tag, "zoomScale").value_or(0);
    view_.zoom = zoom == 0 ? 100 : static_cast<std::uint16_t>(std::clamp<std::uint32_t>(zoom, 10, 400));
  }

  void on_pane(const XmlTag& tag) {
    std::optional<ooxml::CellPos> cell;
    if (auto top_left = ooxml::start_tag_attr(tag, "topLeftCell")) cell = ooxml::parse_a1_cell(*top_left);
    view_.pane_row = cell ? cell->row : 0;
    view_.pane_col = cell ? cell->col : 0;
    const std::uint32_t x = split_value(tag, "xSplit");
    const std::uint32_t y = split_value(tag, "ySplit");
    const std::optional<std::string_view> state = ooxml::start_tag_attr(tag, "state");
    if (state && state->starts_with("frozen")) {
      view_.frozen_rows = std::min(y, formula::kLastRow - view_.top_row);
      view_.frozen_cols = std::min(x, formula::kLastCol - view_.left_col);
    } else {
      view_.split_x = x;
      view_.split_y = y;
    }
  }

  void on_end(std::string_view name) {
    if (name == "c") {
      target_ = Target::None;
      if (!in_cell_) return;
      in_cell_ = false;
      end_cell();
      return;
    }
    if (name == "f" || name == "t" || name == "v") {
      if (target_ == Target::None) return;
      if (PendingCell* cell = open_cell()) {
        if (target_ == Target::Formula) {
          // A formula is a text like any other of the part: its literals may carry escapes.
          if (cell->formula_kind) cell->formula_text.assign(ooxml::decode_xstring(buffer_).view());
        } else if (target_ == Target::Inline) {
          cell->inline_text->append(buffer_);
        } else {
          cell->value_text.emplace(buffer_);
        }
      }
      target_ = Target::None;
    } else if (name == "rPh") {
      phonetic_ = false;
    } else if (name == "customSheetViews") {
      in_custom_views_ = false;
    } else if (name == "sheetView") {
      if (view_state_ == 1) view_state_ = 2;
    } else if (name == "rowBreaks" || name == "colBreaks") {
      break_mode_ = BreakMode::None;
    }
  }

  PendingCell* open_cell() { return in_cell_ ? &piece_.cells.back() : nullptr; }

  void end_cell() {
    PendingCell& cell = piece_.cells.back();
    cell.number = plain_number(cell);
    last_row_ = cell.row;
    if (!stretch_ && piece_.count() >= kCellBatch && !(*sink_)(piece_)) stopped_ = true;
  }

  bool between_cells() const { return !in_cell_ && target_ == Target::None && !phonetic_; }

  RowCursor cursor() const { return {row_counter_, current_row_, col_counter_}; }
  void set_cursor(const RowCursor& cursor) {
    row_counter_ = cursor.row_counter;
    current_row_ = cursor.current_row;
    col_counter_ = cursor.col_counter;
  }

  // A stretch's first row or a cell before it takes its position from before the stretch.
  void lack_cursor() {
    needs_cursor_ = true;
    stopped_ = true;
  }

  // From a point between cells, the rows ahead are cut after a "</row>" into stretches read on
  // the workers, a round of them at a time, while the stretches of the round before go in, in
  // order, as if this scanner had read them. A stretch that did not read clean is read here, and
  // so is everything after it up to its end; the same is true of the part's end, where no cut is
  // found.
  void split_rows(ooxml::XmlStreamReader& reader) {
    if (split_threads_ < 2 || !between_cells() || reader.offset() < split_from_) return;
    const std::size_t outer_depth = reader.depth();
    std::vector<RowStretch> taking;
    std::vector<RowStretch> reading;
    std::size_t ahead = 0;  // bytes after the reader's next token cut into stretches so far
    bool cuts = true;
    while (true) {
      reading.clear();
      while (cuts && reading.size() < split_threads_) {
        const std::string_view bytes = reader.raw_ahead(ahead + 2 * stretch_bytes_);
        const std::size_t end = bytes.size() < ahead + stretch_bytes_
                                    ? std::string_view::npos
                                    : bytes.find("</row>", ahead + stretch_bytes_);
        if (end == std::string_view::npos) {
          cuts = false;
          split_from_ = reader.offset() + bytes.size();
          break;
        }
        RowStretch& stretch = reading.emplace_back();
        stretch.begin = ahead;
        stretch.size = end + 6 - ahead;
        ahead += stretch.size;
      }
      stretch_bytes_ = std::min(2 * stretch_bytes_, kStretchBytes);
      if (taking.empty() && reading.empty()) return;
      if (!split_pool_) split_pool_.emplace(split_threads_);
      // Every stretch of both rounds is held: no read is made.
      const std::string_view bytes = reader.raw_ahead(ahead);
      std::size_t taken = 0;  // bytes of the stretches put in
      std::size_t taken_stretches = 0;
      bool fell_back = false;
      split_pool_->run(reading.size() + 1, [&](std::size_t index) {
        if (index > 0) {
          RowStretch& stretch = reading[index - 1];
          read_stretch(context_, part_, bytes.substr(stretch.begin, stretch.size), outer_depth, std::nullopt,
                       true, true, stretch);
          return;
        }
        for (RowStretch& stretch : taking) {
          if (!take_stretch(stretch, bytes.substr(stretch.begin, stretch.size), outer_depth)) {
            fell_back = true;
            return;
          }
          taken += stretch.size;
          ++taken_stretches;
          if (stopped_) return;
        }
      });
      reader.pass_raw(taken);
      ahead -= taken;
      for (RowStretch& stretch : reading) stretch.begin -= taken;
      if (fell_back) split_from_ = reader.offset() + taking[taken_stretches].size;
      if (fell_back || stopped_) return;
      taking = std::move(reading);
    }
  }

  // Puts in a stretch's cells and rows as this scanner would have met them, the pieces handed on
  // where they would have been; false, with nothing done, when the stretch is to be read here.
  bool take_stretch(RowStretch& stretch, std::string_view bytes, std::size_t outer_depth) {
    if (stretch.needs_cursor) read_stretch(context_, part_, bytes, outer_depth, cursor(), !met_array_, false, stretch);
    // Cells after an array formula are checked against its range as they go in, one by one. The
    // cells left to read meet the same neighbours on their left as they did among the literal
    // ones only in rows that no cell before has met.
    if (stretch.literals && (met_array_ || (last_row_ && stretch.literals->first_row <= *last_row_)))
      read_stretch(context_, part_, bytes, outer_depth, cursor(), false, false, stretch);
    if (!stretch.clean) return false;
    met_array_ = met_array_ || stretch.has_array;
    set_cursor(stretch.cursor);
    if (stretch.literals) {
      take_split_stretch(stretch);
      return true;
    }
    if (!stretch.cells.empty()) last_row_ = stretch.cells.back().row;
    std::size_t step = 0;
    const auto steps_up_to = [&](std::size_t cells) {
      for (; step < stretch.steps.size() && stretch.steps_after[step] <= cells; ++step)
        piece_.steps.push_back(std::move(stretch.steps[step]));
    };
    std::size_t formula = 0;
    for (std::size_t i = 0; i < stretch.cells.size() && !stopped_; ++i) {
      steps_up_to(i);
      push_stretch_cell(stretch, i, formula);
      if (piece_.count() >= kCellBatch && !(*sink_)(piece_)) stopped_ = true;
    }
    steps_up_to(stretch.cells.size());
    return true;
  }

  // Its rows can neither fail nor meet a cell, wherever they go in; its literal columns go in
  // before its other cells. The pieces are cut where one thread cuts them, literal cells counted,
  // so that the steps and cells that may fail go in in the same order; the literal cells a cut
  // leaves to a later piece go in with the first, failing nowhere.
  void take_split_stretch(RowStretch& stretch) {
    for (SheetStep& step : stretch.steps) piece_.steps.push_back(std::move(step));
    LiteralCells& literals = *stretch.literals;
    const std::vector<std::uint32_t> kept_at = std::move(literals.kept_at);
    const std::size_t total = literals.cells;
    last_row_ = literals.last_row;
    piece_.literals.emplace_back(piece_.cells.size(), std::move(literals));
    const auto count_literals = [&](std::size_t count) {
      const std::size_t filled = piece_.count() + count;
      if (filled < kCellBatch) {
        piece_.literal_count = filled - piece_.cells.size();
        return;
      }
      if (!(*sink_)(piece_)) stopped_ = true;
      piece_.literal_count = (filled - kCellBatch) % kCellBatch;
    };
    std::size_t counted = 0;  // the stretch's cells counted so far
    std::size_t formula = 0;
    for (std::size_t i = 0; i < stretch.cells.size() && !stopped_; ++i) {
      count_literals(kept_at[i] - counted);
      if (stopped_) return;
      push_stretch_cell(stretch, i, formula);
      counted = kept_at[i] + 1;
      if (piece_.count() >= kCellBatch && !(*sink_)(piece_)) stopped_ = true;
    }
    if (!stopped_) count_literals(total - counted);
  }

  // Puts the stretch's cell `i` in the piece, with its formula when its worker read it;
  // `formula` is the stretch's next one.
  void push_stretch_cell(RowStretch& stretch, std::size_t i, std::size_t& formula) {
    piece_.cells.push_back(std::move(stretch.cells[i]));
    const std::vector<StretchFormulas::Cell>& cells = stretch.formulas.cells;
    if (formula == cells.size() || cells[formula].cell != i) return;
    piece_.formulas.resize(piece_.cells.size());
    const std::uint32_t read = cells[formula++].read;
    std::optional<OwnFormula>& to = piece_.formulas.back();
    if (read != StretchFormulas::kCopy) {
      to = std::move(stretch.formulas.reads[read]);
    } else {
      to.emplace().copy = true;
    }
  }

  void collect(Target target) {
    target_ = target;
    buffer_.clear();
  }

  void note_dropped(std::string_view key, std::optional<std::string_view> error = std::nullopt) {
    if (std::ranges::any_of(dropped_, [&](const ooxml::PendingWarning& w) { return w.key == key; }))
      return;
    ooxml::PendingWarning warning = ooxml::warning(key);
    if (error) ooxml::warn_arg(warning, "error", std::string(*error));
    dropped_.push_back(std::move(warning));
  }

  // The merges that read, all at once when none overlaps; otherwise one by one, each refused
  // when it meets an earlier one. The texts set aside, joined with ", ".
  std::string add_merges(model::Workbook& workbook, formula::SheetId sheet) {
    std::vector<bool> refused(merges_.size(), false);
    std::vector<std::pair<model::MergeRect, std::size_t>> rects;
    for (std::size_t i = 0; i < merges_.size(); ++i) {
      if (auto rect = merge_rect(merges_[i])) rects.emplace_back(*rect, i);
      else refused[i] = true;
    }
    std::vector<model::MergeRect> all;
    all.reserve(rects.size());
    for (const auto& entry : rects) all.push_back(entry.first);
    if (!workbook.set_merges(sheet, std::move(all))) {
      std::size_t tried = 0;
      for (const auto& [rect, index] : rects) {
        // Each try scans the merges kept so far: past the bound a hostile part is set aside.
        if (++tried > kMaxMergesOneByOne || !workbook.add_merge(sheet, rect))
          refused[index] = true;
      }
    }
    std::string texts;
    for (std::size_t i = 0; i < merges_.size(); ++i) {
      if (!refused[i]) continue;
      if (!texts.empty()) texts.append(", ");
      texts.append(merges_[i]);
    }
    return texts;
  }

  static std::optional<model::MergeRect> merge_rect(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto a = ooxml::parse_a1_cell(text.substr(0, colon));
    const auto b = ooxml::parse_a1_cell(text.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    return model::MergeRect{std::min(a->row, b->row), std::min(a->col, b->col),
                            std::max(a->row, b->row), std::max(a->col, b->col)};
  }

  const SheetReadContext& context_;
  const std::vector<model::StyleId>& style_map_;
  std::string_view part_;
  ooxml::XmlStreamReader* reader_ = nullptr;
  const PieceSink* sink_ = nullptr;
  // The sink refused a piece, or a stretch met what it may not read: nothing more is handed on.
  bool stopped_ = false;
  // Cutting the rows into stretches: how many are read at once, the workers, where the next cut
  // may start and how long the next round's stretches are.
  std::size_t split_threads_ = 0;
  std::optional<platform::WorkerPool> split_pool_;
  std::uint64_t split_from_ = 0;
  std::size_t stretch_bytes_ = kFirstStretchBytes;
  // Reading one stretch: whether the cursor it starts from is known yet, and the cells closed
  // before each of its steps.
  bool stretch_ = false;
  bool cursor_known_ = true;
  bool needs_cursor_ = false;
  std::vector<std::size_t> steps_after_;
  bool met_sheet_element_ = false;
  bool in_custom_views_ = false;
  model::PageSetup page_setup_;
  // An array formula was read: see RowStretch::has_array.
  bool met_array_ = false;
  // The row of the last cell handed on.
  std::optional<std::uint32_t> last_row_;
  // The piece being filled; while `in_cell_` its last cell is the `c` element being read.
  SheetPiece piece_;
  bool in_cell_ = false;
  Target target_ = Target::None;
  std::string buffer_;
  bool phonetic_ = false;
  std::uint32_t row_counter_ = 0;
  std::uint32_t current_row_ = 0;
  std::uint32_t col_counter_ = 0;
  model::SheetView view_;
  int view_state_ = 0;
  double default_col_width_ = 8.43;
  double default_row_height_ = 15.0;
  BreakMode break_mode_ = BreakMode::None;
  std::vector<std::uint32_t> row_breaks_;
  std::vector<std::uint32_t> col_breaks_;
  std::vector<std::string> merges_;
  ColumnRuns columns_;
  std::vector<ooxml::PendingWarning> dropped_;
  std::vector<ooxml::XmlNode> rule_trees_;
  FilterReadState filters_;
  std::vector<PendingHyperlink> hyperlinks_;
  std::optional<std::string> drawing_rel_id_;
};

}  // namespace

std::expected<void, ReadError> read_worksheet(SheetReadContext& context, ooxml::XmlByteSource source,
                                              std::string_view part) {
  SheetScanner scanner(context, part);
  platform::WorkerPool& pool = context.pool ? *context.pool : platform::shared_worker_pool();
  std::expected<void, ReadError> read;
  if (pool.thread_count() == 1) {
    read = context.shared_strings.read();
    // Each piece goes in as it is filled, as the threaded road takes them.
    const PieceSink sink = [&](SheetPiece& piece) {
      if (read) read = take_piece(context, piece);
      piece.clear();
      return read.has_value();
    };
    if (read) scanner.run(std::move(source), sink, 1);
  } else {
    // The part is scanned on a thread of its own while this one enters the cells it found.
    PieceQueue queue;
    std::jthread scanning([&](std::stop_token stop) {
      const PieceSink sink = [&](SheetPiece& piece) { return queue.hand_on(piece, stop); };
      try {
        scanner.run(std::move(source), sink, pool.thread_count());
      } catch (...) {
        SheetPiece thrown;
        thrown.thrown = std::current_exception();
        thrown.last = true;
        queue.hand_on(thrown, stop);
      }
    });
    // The part's reading starts while the shared strings may still be read; its cells wait for them.
    read = context.shared_strings.read();
    while (read) {
      SheetPiece piece = queue.take();
      const bool last = piece.last;
      read = take_piece(context, piece);
      queue.give_back(std::move(piece));
      if (!read || last) break;
    }
    queue.stop();
  }
  if (!read) return read;
  return scanner.finish(context);
}

}  // namespace norva::xlsx
