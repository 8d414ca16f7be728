#pragma once
// Dependency graph: for every formula cell the cells and areas it reads, and the reverse index
// that answers which formula cells read a given cell.
//
// Reverse edges point at "nodes": a formula cell's own record, one node per other referenced cell
// and one per distinct referenced area of a sheet, each holding the set of its dependents. A
// million formulas reading $A:$A cost one area node. Area nodes sit in an interval index (a
// segment tree over blocks of 64 rows, kept separately per narrow column, per column block and
// for wide areas), so the question "who reads this cell" visits one root-to-leaf path instead of
// every area of a column.
// Every membership is stored with its position, so unlinking an edge is a swap-removal.

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/engine_formula/flat_map.hpp"
#include "norva/platform/fresh_memory.hpp"

namespace norva::formula {

// A packed cell keeps the (sheet, row, column) order, so sorting keys sorts cells.
inline std::uint64_t pack_cell(const CellRef& cell) {
  return (std::uint64_t{cell.sheet} << 34) | (std::uint64_t{cell.row} << 14) | cell.col;
}
inline CellRef unpack_cell(std::uint64_t key) {
  return CellRef{static_cast<SheetId>(key >> 34), static_cast<std::uint32_t>((key >> 14) & 0xFFFFF),
                 static_cast<std::uint32_t>(key & 0x3FFF)};
}
// Position inside one sheet, for the per-sheet cell maps.
inline std::uint64_t pack_position(std::uint32_t row, std::uint32_t col) {
  return (std::uint64_t{row} << 14) | col;
}
inline std::uint32_t position_row(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> 14);
}
inline std::uint32_t position_col(std::uint64_t key) {
  return static_cast<std::uint32_t>(key & 0x3FFF);
}

// Sorts cells ascending and removes repeats; large sets sort by packed key.
void sort_unique(std::vector<CellRef>& cells);

inline bool area_contains(const SheetRect& area, SheetId sheet, std::uint32_t row,
                          std::uint32_t col) {
  return sheet == area.sheet && area.r0 <= row && row <= area.r1 && area.c0 <= col &&
         col <= area.c1;
}
inline bool areas_intersect(const SheetRect& a, const SheetRect& b) {
  return a.sheet == b.sheet && b.r1 >= a.r0 && a.r1 >= b.r0 && b.c1 >= a.c0 && a.c1 >= b.c0;
}
inline std::uint64_t area_cell_count(const SheetRect& area) {
  return std::uint64_t{area.r1 - area.r0 + 1} * std::uint64_t{area.c1 - area.c0 + 1};
}

struct Precedent {
  enum class Kind : std::uint8_t { Cell, Range, UnresolvedSheet };
  Kind kind = Kind::Cell;
  SheetRect area;          // Cell: r0 = r1, c0 = c1
  std::string sheet_name;  // UnresolvedSheet only
  friend bool operator==(const Precedent&, const Precedent&) = default;

  static Precedent cell(SheetId sheet, std::uint32_t row, std::uint32_t col) {
    return Precedent{Kind::Cell, SheetRect{sheet, row, col, row, col}, {}};
  }
  static Precedent range(const SheetRect& area) { return Precedent{Kind::Range, area, {}}; }
  static Precedent unresolved(std::string name) {
    return Precedent{Kind::UnresolvedSheet, {}, std::move(name)};
  }
};

struct RecalcOrder {
  std::vector<CellRef> order;
  // The graph record of each entry of the order, when the graph gives them (else empty): the
  // engine reads its formula's tag and formula precedents through it, with no lookup.
  std::vector<std::uint32_t> records;
  std::optional<std::vector<CellRef>> first_cycle;
  FlatSet cycle_cells;  // packed cells
  // Stretches [begin, end) of the order, ascending and apart, whose cells read none of one
  // another (runs down columns that read only cells before the stretch): their cells may be
  // evaluated in any order, and so in parts at once.
  struct Stretch {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    friend bool operator==(const Stretch&, const Stretch&) = default;
  };
  std::vector<Stretch> free_stretches;
};

// Cells of one sheet moved along rows or columns by a structural edit: every line from `first`
// on (within the band of lines across, for a band edit) moves by `delta`.
struct LineShift {
  SheetId sheet = 0;
  bool rows = true;
  std::uint32_t first = 0;
  std::int64_t delta = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> band;  // first and last line across
};
// A further step of a shift over several runs of lines: from its line on, lines move by its
// delta instead.
struct LineStep {
  std::uint32_t first = 0;
  std::int64_t delta = 0;
};

// Where the lines of one axis of a sheet are kept in the dependency graph's cell tables: a
// permutation of the lines as ascending runs, so that a line edit replaces a few runs instead of
// re-keying every cell it moves. Records and nodes hold the cells where they stand; only the
// tables' keys are kept lines.
class LineMap {
 public:
  struct Run {
    std::uint32_t line;    // the run's first line; it lasts until the next run's
    std::uint32_t stored;  // where that line is kept
  };
  std::uint32_t stored(std::uint32_t line) const {
    // One run of a permutation starts at 0 on both sides.
    if (runs_.size() == 1) return line;
    auto run = std::upper_bound(runs_.begin(), runs_.end(), line,
                                [](std::uint32_t l, const Run& r) { return l < r.line; });
    --run;
    return run->stored + (line - run->line);
  }
  std::span<const Run> runs() const { return runs_; }
  void assign(std::vector<Run>&& runs) noexcept { runs_ = std::move(runs); }

 private:
  std::vector<Run> runs_{Run{0, 0}};
};

class DependencyGraph {
 public:
  DependencyGraph();

  // Replaces the formula's precedents; equal precedents are kept once, in first-seen order. A
  // tag other than kNoTag becomes the formula's (see `tag`).
  void link_precedents(const CellRef& formula, std::span<const Precedent> precedents,
                       std::uint32_t tag = kNoTag);
  // The precedents of the i-th of many formulas, as link_precedents takes them; the span may last
  // only until the next call.
  using PrecedentsOf = std::function<std::span<const Precedent>(std::size_t)>;
  // What a formula reads, as link_formulas takes it: at most two single cells, packed in
  // first-seen order (kEmptyKey for none), or `apart` when it reads anything else. Found from
  // the precedents alone, so the reads of many formulas can be found at once on other threads,
  // into room they are the first to touch: it is made without a value.
  struct CellReads {
    std::uint64_t cells[2];
    bool apart;
  };
  static CellReads cell_reads(std::span<const Precedent> precedents);
  // link_precedents for each of `cells`, with tags[i] (kNoTag each when none are given), leaving
  // the graph as linking them one after another would; reads[i] is cell_reads of the i-th
  // formula's precedents, and precedents_of is asked for those of the formulas apart only. New
  // formulas reading at most two single cells are linked together in one pass over tables sized
  // once; should memory run out there, the pass is taken back and the graph is as it was. The
  // others follow one by one, each as link_precedents links it. A formula linked already, or
  // listed twice, makes them all go one by one. Answers the record of each cell, for
  // affected_order.
  std::vector<std::uint32_t> link_formulas(std::span<const CellRef> cells,
                                           std::span<const std::uint32_t> tags,
                                           std::span<const CellReads> reads,
                                           const PrecedentsOf& precedents_of);
  // Starts loading the formula table's and the cell table's slots of the cell, so that linking
  // it soon after need not wait for memory: a block write links cells the tables hold far apart.
  void prefetch_formula(const CellRef& cell) const;
  // Room for that many more formulas, each reading about one cell of `sheet`, so that a bulk
  // load does not grow the tables and blocks step by step.
  void reserve(SheetId sheet, std::size_t formulas);
  void unlink_precedents(const CellRef& formula);
  // unlink_precedents for each cell. When the cells name every formula of the graph (a row
  // inserted above all of a workbook's formulas) the links are dropped wholesale instead; when
  // they name many (a block of copies emptied), the tables lose their entries in one pass.
  void unlink_formulas(std::span<const CellRef> formulas);
  // Moves, in place, the formulas among the shifted cells, the cells read there and the areas
  // read wholly among them. Formulas reading an area that the shift cuts or stretches, or a cell
  // it drops, must have been unlinked first.
  // The steps, when given, ascend past the shift's `first`.
  void shift_lines(const LineShift& shift, std::span<const LineStep> steps = {});
  // Forgets the formulas of a sheet, the reverse edges into it and its spill areas; answers the
  // unlinked formula cells, ascending.
  std::vector<CellRef> remove_sheet(SheetId sheet);
  void set_spill_area(const CellRef& anchor, const std::optional<SheetRect>& area);
  std::optional<SheetRect> spill_area(const CellRef& anchor) const;

  bool is_formula(const CellRef& cell) const;

  // A word the engine keeps with a linked formula (its index of the formula), handed back through
  // the records of an order; kNoTag until given, kept when the formula is linked again without
  // one or moved.
  static constexpr std::uint32_t kNoTag = ~std::uint32_t{0};
  std::uint32_t tag(std::uint32_t record) const { return records_[record].tag; }
  // Calls visit(packed cell, tag) for each precedent of the record that is a formula cell.
  template <typename F>
  void for_each_formula_precedent(std::uint32_t record, F&& visit) const {
    for (const PrecRec& prec : records_[record].precs) {
      if (prec.kind == NodeKind::Formula && prec.node != kNoNode) {
        const FormulaRec& read = records_[prec.node];
        visit(static_cast<std::uint64_t>(read.key), read.tag);
      }
    }
  }
  std::size_t formula_count() const { return formulas_.size(); }

  // Direct dependents, ascending, without duplicates (spill areas included).
  std::vector<CellRef> dependents(const CellRef& cell) const;
  // The formulas reading a cell or an area that meets the rectangle, ascending, without
  // duplicates; spill areas are not followed.
  std::vector<CellRef> readers_of_area(const SheetRect& area) const;
  // The formula's Cell and Range precedents in list order (UnresolvedSheet skipped).
  std::vector<SheetRect> precedent_areas(const CellRef& formula) const;
  // The formula's UnresolvedSheet names in list order.
  std::vector<std::string> unresolved_sheets(const CellRef& formula) const;
  // Formula cells with at least one UnresolvedSheet precedent, ascending.
  std::vector<CellRef> formulas_with_unresolved_sheets() const;

  // The listed formula cells and every transitive dependent of the listed cells (packed keys).
  FlatSet affected_cells(std::span<const CellRef> cells) const;
  RecalcOrder recalc_order(const FlatSet& nodes) const;
  // recalc_order of affected_cells, with the dependents looked up once. Each of
  // `literal_areas` stands for every one of its cells, none of them a formula: a bulk change of
  // literals (a sort's moved rows) is met through the cell and area entries the area meets, not
  // looked up cell by cell. With `listed_order`, when the formulas met are all among the cells
  // and none reads another, they come in the order of the cells instead: the caller knows that
  // order gives the same values (a block written column by column is then calculated as it is
  // stored). With `by_runs`, where no spill is set, runs of cells down a column are ordered
  // whole when they can be (see `order::order_by_runs`): the caller knows that any order the
  // dependencies allow gives the same values (nothing volatile, no cycle left from before), and
  // formulas in the order of the cells make one free stretch. `records`, when given, holds the
  // record of each of the first records.size() cells as link_formulas answered it, kept since
  // (kNoRecord for a cell to look up). With `own_literal_readers`, no formula outside the cells
  // reads a cell of `literal_areas` as a single cell: their cell entries are not looked up, as the
  // readers are all met as listed.
  static constexpr std::uint32_t kNoRecord = ~std::uint32_t{0};
  RecalcOrder affected_order(std::span<const CellRef> cells,
                             std::span<const SheetRect> literal_areas = {},
                             bool listed_order = false, bool by_runs = false,
                             std::span<const std::uint32_t> records = {},
                             bool own_literal_readers = false) const;
  // The order affected_order gives with `listed_order` and `by_runs` when it is the listed cells
  // as they stand, found without a walk: each of `cells` a formula, its record at the same index
  // of `records` as link_formulas answered it, the cells listed once, down each column in turn,
  // no formula nor area reading any of them or a cell of `literal_areas`, whose single-cell
  // readers are all listed (`own_literal_readers`). The formulas then read none of one another,
  // and the cells, moved into the order, make one free stretch. None otherwise, the cells kept.
  std::optional<RecalcOrder> block_order(std::vector<CellRef>& cells,
                                         std::span<const SheetRect> literal_areas,
                                         std::span<const std::uint32_t> records,
                                         bool own_literal_readers) const;
  // A rectangle of the sheet holding every cell read as a single cell that holds no formula;
  // none when there is no such cell. It may hold more: it only grows (a line edit makes it the
  // whole sheet) until the sheet's last read goes.
  std::optional<SheetRect> read_cells_bound(SheetId sheet) const;
  RecalcOrder order_all_formulas() const;
  // Every formula cell ascending, when each precedent of each formula lies wholly before it in
  // that order and no spill area is set: the order order_all_formulas answers then, found
  // without a graph of all formulas. With `by_columns`, the cells go down each column in turn
  // instead when every precedent lies before its formula in that order, with the stretches of
  // a column reading none of one another free. None otherwise.
  std::optional<RecalcOrder> formulas_reading_backwards(bool by_columns) const;
  // Ascending order, or one cycle (in its rotated form) when the set is cyclic.
  struct TopoResult {
    std::vector<CellRef> order;
    std::optional<std::vector<CellRef>> cycle;
  };
  TopoResult topological_order(const FlatSet& nodes) const;

  std::size_t memory_bytes() const;

 private:
  // Entries of a record or node: up to kInline inline, more in a heap block of a power of two at
  // least the count. The block's address is kept as bytes, so that the entries' own alignment
  // packs two lists in a record; one inline entry takes just the room of that address.
  template <typename T, std::uint32_t kInline>
  class SmallEntries {
    static_assert(std::is_trivially_copyable_v<T>);

   public:
    SmallEntries() = default;
    SmallEntries(const SmallEntries& other) { copy_from(other); }
    SmallEntries(SmallEntries&& other) noexcept { take_from(other); }
    SmallEntries& operator=(const SmallEntries& other) {
      if (this != &other) {
        clear();
        copy_from(other);
      }
      return *this;
    }
    SmallEntries& operator=(SmallEntries&& other) noexcept {
      if (this != &other) {
        clear();
        take_from(other);
      }
      return *this;
    }
    ~SmallEntries() { clear(); }

    std::uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return on_heap() ? heap() : local_; }
    T* end() { return begin() + size_; }
    const T* begin() const { return on_heap() ? heap() : local_; }
    const T* end() const { return begin() + size_; }
    T& operator[](std::uint32_t index) { return begin()[index]; }
    const T& operator[](std::uint32_t index) const { return begin()[index]; }
    T& back() { return begin()[size_ - 1]; }

    void push_back(const T& entry) {
      if (size_ < kInline) {
        local_[size_++] = entry;
        return;
      }
      if (size_ == kInline || std::has_single_bit(size_)) {
        T* block = new T[std::size_t{size_} * 2];
        std::copy(begin(), end(), block);
        if (on_heap()) delete[] heap();
        set_heap(block);
      }
      heap()[size_++] = entry;
    }
    void pop_back() {
      if (size_ == kInline + 1) {
        T* block = heap();
        std::copy(block, block + kInline, local_);
        delete[] block;
      }
      --size_;
    }
    void clear() {
      if (on_heap()) delete[] heap();
      size_ = 0;
    }
    std::size_t heap_bytes() const { return on_heap() ? std::bit_ceil(size_) * sizeof(T) : 0; }

   private:
    bool on_heap() const { return size_ > kInline; }
    T* heap() const {
      T* block;
      std::memcpy(&block, block_, sizeof block);
      return block;
    }
    void set_heap(T* block) { std::memcpy(block_, &block, sizeof block); }
    void copy_from(const SmallEntries& other) {
      T* to = local_;
      if (other.on_heap()) {
        to = new T[std::bit_ceil(other.size_)];
        set_heap(to);
      }
      std::copy(other.begin(), other.end(), to);
      size_ = other.size_;
    }
    void take_from(SmallEntries& other) {
      if (other.on_heap()) {
        set_heap(other.heap());
      } else {
        std::copy(other.local_, other.local_ + other.size_, local_);
      }
      size_ = other.size_;
      other.size_ = 0;
    }

    std::uint32_t size_ = 0;
    union {
      T local_[kInline];
      unsigned char block_[sizeof(T*)];
    };
  };

  struct DepEntry {
    std::uint32_t formula;  // formula record
    std::uint32_t prec;     // index in the record's precedents
  };
  // What a precedent points at: a formula cell is its own record, other cells have a cell node.
  enum class NodeKind : std::uint32_t { Cell, Range, Formula };
  struct PrecRec {
    std::uint32_t node;      // node or record, kNoNode when its sheet index was removed
    std::uint32_t pos : 30;  // position in the node's dependents
    NodeKind kind : 2;
  };
  // Most cells are read by one formula (a value by the formula of its row, a running total by
  // the next row's), and most formulas read one or two cells.
  using Dependents = SmallEntries<DepEntry, 1>;
  // A formula cell's readers sit in its record: a chain is walked record to record, with no
  // lookup per formula, and formula cells take no room in the sheets' cell tables.
  struct FormulaRec {
    PackedKey key = FlatSet::kEmptyKey;
    SmallEntries<PrecRec, 2> precs;
    Dependents deps;
    std::uint32_t tag = kNoTag;
  };
  struct CellNode {
    PackedKey key = 0;  // packed cell
    Dependents deps;
  };
  static_assert(sizeof(PrecRec) == 8 && sizeof(FormulaRec) == 44 && sizeof(CellNode) == 20);
  // Items in blocks that never move: growing adds a block, so a table of millions is never
  // copied nor held twice while it grows, and takes at most one block more than it holds. Room
  // asked for ahead comes as one run of blocks, on huge pages when it is large: a block write of a
  // million formulas then faults a few pages in, not thousands.
  template <typename T>
  class Blocks {
   public:
    Blocks() = default;
    Blocks(Blocks&& other) noexcept { swap(other); }
    Blocks& operator=(Blocks&& other) noexcept {
      Blocks moved(std::move(other));
      swap(moved);
      return *this;
    }
    ~Blocks() { clear(); }

    std::uint32_t size() const { return size_; }
    T& operator[](std::uint32_t index) { return blocks_[index >> kShift][index & kMask]; }
    const T& operator[](std::uint32_t index) const {
      return blocks_[index >> kShift][index & kMask];
    }
    void emplace_back() {
      if (size_ == capacity()) add_blocks(1);
      ++size_;
    }
    // Blocks for that many items in all, so that adding up to them allocates nothing.
    void reserve(std::size_t count) {
      if (count > capacity()) add_blocks((count - capacity() + kMask) >> kShift);
    }
    void clear() noexcept {
      for (const Run& run : runs_) {
        std::destroy_n(run.items, run.count);
        free_table(run.items, run.count * sizeof(T));
      }
      runs_.clear();
      blocks_.clear();
      size_ = 0;
    }
    std::size_t capacity() const { return blocks_.size() << kShift; }

   private:
    static constexpr std::uint32_t kShift = 12;
    static constexpr std::uint32_t kMask = (1u << kShift) - 1;
    struct Run {
      T* items;
      std::size_t count;
    };
    void swap(Blocks& other) noexcept {
      blocks_.swap(other.blocks_);
      runs_.swap(other.runs_);
      std::swap(size_, other.size_);
    }
    void add_blocks(std::size_t count) {
      blocks_.reserve(blocks_.size() + count);
      runs_.reserve(runs_.size() + 1);
      const std::size_t items = count << kShift;
      T* run = static_cast<T*>(allocate_table(items * sizeof(T)));
      // Else a big run would be made on one thread (see construct_fresh).
      static_assert(std::is_nothrow_default_constructible_v<T>);
      try {
        // In parts on the worker pool when it is big: the first write faults its pages in.
        platform::construct_fresh(run, items);
      } catch (...) {
        free_table(run, items * sizeof(T));
        throw;
      }
      runs_.push_back({run, items});
      for (std::size_t block = 0; block < count; ++block)
        blocks_.push_back(run + (block << kShift));
    }
    std::vector<T*> blocks_;
    std::vector<Run> runs_;
    std::uint32_t size_ = 0;
  };
  struct Membership {
    std::uint32_t list;
    std::uint32_t pos;
  };
  struct RangeNode {
    SheetRect area;
    Dependents deps;
    std::vector<Membership> lists;
  };
  struct ListEntry {
    std::uint32_t node;
    std::uint32_t membership;
  };
  struct AreaKey {
    std::uint32_t r0, c0, r1, c1;
    friend bool operator==(const AreaKey&, const AreaKey&) = default;
  };
  struct AreaKeyHash {
    std::size_t operator()(const AreaKey& key) const;
  };
  struct SheetIndex {
    FlatMap<std::uint32_t> cells;  // cell_slot of a read cell, not a formula -> cell node
    std::unordered_map<AreaKey, std::uint32_t, AreaKeyHash> areas;  // distinct area -> node
    FlatMap<std::uint32_t> lists;         // (space, segment) -> interval list
    FlatMap<std::uint32_t> space_counts;  // space -> memberships in it
    // Holds every position of `cells` (see read_cells_bound).
    SheetRect read_bound = kNoBound;
    bool empty() const { return cells.empty() && areas.empty(); }
    void bound_read(const CellRef& cell) { grow_bound(read_bound, cell_rect(cell)); }
  };
  // A bound of cells of one sheet (its `sheet` unused): r0 > r1 while it holds none.
  static constexpr SheetRect kNoBound{0, ~std::uint32_t{0}, ~std::uint32_t{0}, 0, 0};
  static void grow_bound(SheetRect& bound, const SheetRect& cells) {
    bound.r0 = std::min(bound.r0, cells.r0);
    bound.c0 = std::min(bound.c0, cells.c0);
    bound.r1 = std::max(bound.r1, cells.r1);
    bound.c1 = std::max(bound.c1, cells.c1);
  }
  static SheetRect cell_rect(const CellRef& cell) {
    return {cell.sheet, cell.row, cell.col, cell.row, cell.col};
  }
  static bool bound_holds(const SheetRect& bound, std::uint32_t row, std::uint32_t col) {
    return bound.r0 <= row && row <= bound.r1 && bound.c0 <= col && col <= bound.c1;
  }

  static constexpr std::uint32_t kNoNode = ~std::uint32_t{0};

  struct SheetLines {
    LineMap rows, cols;
  };
  // The keys of a cell in formulas_ and of its position in its sheet's cell table.
  std::uint64_t formula_slot(const CellRef& cell) const;
  std::uint64_t cell_slot(const CellRef& cell) const;
  SheetLines& lines_for(SheetId sheet);
  // A sheet's area index rebuilt with the areas a shift moves, made whole before it replaces the
  // old one, so that running out of memory part way leaves the graph as it was.
  struct AreaPlan;
  template <typename Moved>
  AreaPlan plan_areas(SheetIndex& index, const Moved& moved_area);
  void commit_areas(SheetIndex& index, AreaPlan& plan) noexcept;

  SheetIndex* index_of(SheetId sheet);
  const SheetIndex* index_of(SheetId sheet) const;
  SheetIndex& index_for(SheetId sheet);
  void add_dependent(std::uint32_t formula, std::uint32_t prec_index, const Precedent& p);
  void remove_dependent(const PrecRec& rec, SheetId sheet);
  // Drops the record's precedents and their dependent entries; the record itself stays.
  void release_precedents(std::uint32_t id);
  void fix_moved_entry(const DepEntry& moved, std::uint32_t new_pos);
  std::uint32_t new_cell_node(std::uint64_t cell_key);
  std::uint32_t new_area_node(SheetIndex& index, const SheetRect& area);
  void add_to_interval_lists(SheetIndex& index, std::uint32_t node);
  void remove_from_interval_lists(SheetIndex& index, std::uint32_t node);
  void drop_area_node(SheetIndex& index, std::uint32_t node);
  SheetId sheet_of_prec(const FormulaRec& rec, const PrecRec& prec) const;
  template <typename F>
  void for_each_area_containing(const SheetIndex& index, std::uint32_t row, std::uint32_t col,
                                F&& visit) const;
  template <typename F>
  void for_each_area_intersecting(const SheetIndex& index, const SheetRect& area, F&& visit) const;
  // The record (`cell_nodes` false) or the cell node of each of `count` cells, cell_at(i), kNoNode
  // where it has none. Many cells close together on one sheet are matched in one walk of the
  // table instead of a lookup each.
  template <typename CellAt>
  std::vector<std::uint32_t> find_each(std::size_t count, const CellAt& cell_at,
                                       bool cell_nodes) const;
  // The pass of link_formulas over the new formulas cells[together[t]], each reading the cells
  // of reads[together[t]], setting their records[i]; false, with nothing changed, when one is
  // linked already or listed twice.
  bool link_together(std::span<const CellRef> cells, std::span<const std::uint32_t> tags,
                     std::span<const std::uint32_t> together, std::span<const CellReads> reads,
                     std::span<std::uint32_t> records);
  // Takes back the first `linked` formulas of such a pass, and the reads made of the next one.
  void unlink_together(std::span<const CellRef> cells, std::span<const std::uint32_t> together,
                       std::span<const CellReads> reads, std::size_t linked) noexcept;
  // unlink_precedents for distinct records whose readers are all among them.
  void release_together(std::span<const std::uint32_t> ids);
  // The readers of a packed cell kept by its formula record or its cell node; null when neither.
  const Dependents* readers_of(std::uint64_t cell_key) const;
  // Moves the readers to `node` of `kind`, pointing their precedents there.
  void move_readers(Dependents& from, Dependents& to, std::uint32_t node, NodeKind kind);
  // Calls visit(readers) for each formula (unless `literals_only`) or read cell of the sheet
  // within the area.
  template <typename F>
  void for_each_read_cell(const SheetIndex* index, const SheetRect& area, F&& visit,
                          bool literals_only = false) const;
  // Calls visit(formula record) for each dependent of the cell, repeats included; `own` is the
  // cell's readers (readers_of).
  template <typename F>
  void for_each_dependent(std::uint64_t cell_key, const Dependents* own, F&& visit) const;
  void append_dependents(std::uint64_t cell_key, std::vector<std::uint64_t>& out) const;
  std::vector<std::uint64_t> dependent_keys(std::uint64_t cell_key) const;

  FlatMap<std::uint32_t> formulas_;  // formula_slot -> formula record
  // Per sheet, a bound holding every formula cell of it: a cell outside is read as no formula
  // without a look-up of the formula table. It only grows (a line edit makes it whole along the
  // lines) until the sheet's formulas all go.
  std::vector<SheetRect> formula_bounds_;
  bool may_be_formula(const CellRef& cell) const {
    return cell.sheet < formula_bounds_.size() &&
           bound_holds(formula_bounds_[cell.sheet], cell.row, cell.col);
  }
  void bound_formulas(SheetId sheet, const SheetRect& cells);
  std::vector<SheetLines> sheet_lines_;
  Blocks<FormulaRec> records_;
  std::vector<std::uint32_t> free_records_;
  Blocks<CellNode> cell_nodes_;
  std::vector<std::uint32_t> free_cell_nodes_;
  std::vector<RangeNode> range_nodes_;
  std::vector<std::uint32_t> free_range_nodes_;
  std::vector<std::vector<ListEntry>> lists_;
  std::vector<std::uint32_t> free_lists_;
  std::vector<std::optional<SheetIndex>> sheet_indexes_;
  FlatMap<std::vector<std::string>> unresolved_;  // formula record -> unresolved sheet names
  FlatMap<SheetRect> spill_areas_;                // packed anchor -> area
  // Per formula record, the walk that last met it and its node number there, so that ordering
  // numbers the records it meets without a hash set (the engine is driven by one thread).
  struct WalkMark {
    std::uint32_t walk = 0;
    std::uint32_t node = 0;
  };
  mutable std::vector<WalkMark> walk_marks_;
  mutable std::uint32_t walk_ = 0;
};

}  // namespace norva::formula
