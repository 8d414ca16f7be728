#include "norva/engine_formula/graph.hpp"

#include <algorithm>
#include <new>

#include "flat_map_fill.hpp"
#include "graph_order.hpp"
#include "graph_shared.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {

using namespace order;

namespace {

struct MovedKey {
  std::uint64_t target;
  std::uint32_t value;
};

// New keys for some keys of a map, found before any of them is given, so that one moving onto
// another's old place is safe and running out of memory changes nothing. When most keys move,
// the map of those that stay is built afresh, sparing the probe runs of erasing most of its keys.
struct KeyMoves {
  std::vector<MovedKey> moved;
  std::vector<std::uint64_t> vacated;
  std::optional<FlatMap<std::uint32_t>> kept;
};

template <typename Target>
KeyMoves plan_moves(const FlatMap<std::uint32_t>& map, const Target& target_of) {
  KeyMoves moves;
  map.for_each([&](std::uint64_t key, std::uint32_t value) {
    if (std::optional<std::uint64_t> target = target_of(key, value)) {
      moves.moved.push_back({*target, value});
      moves.vacated.push_back(key);
    }
  });
  if (moves.moved.size() * 2 >= map.size() && !moves.moved.empty()) {
    FlatMap<std::uint32_t>& kept = moves.kept.emplace();
    kept.reserve(map.size());
    FlatMapFiller<std::uint32_t> filler(kept);
    std::size_t at = 0;
    map.for_each([&](std::uint64_t key, std::uint32_t value) {
      if (at < moves.vacated.size() && moves.vacated[at] == key) {
        ++at;
      } else {
        filler.add(key, value);
      }
    });
    filler.flush();
  }
  return moves;
}

// Gives the planned keys. The map never holds more keys than before, in a table sized for them
// all, so no insertion here grows it.
void apply_moves(FlatMap<std::uint32_t>& map, KeyMoves& moves, const char* collision) {
  if (moves.kept) {
    map = std::move(*moves.kept);
  } else {
    for (std::uint64_t key : moves.vacated)
      map.erase(key);
  }
  FlatMapFiller<std::uint32_t> filler(map);
  for (const MovedKey& entry : moves.moved)
    check(filler.add(entry.target, entry.value), collision);
  check(filler.flush(), collision);
}

// The lines of one axis as ascending pieces of a shift: the lines of a piece move alike by its
// delta, and those from `kept` to `end` are dropped (deleted, or pushed past the last line).
struct Piece {
  std::uint32_t first, kept, end;
  std::int64_t delta;
};

std::vector<Piece> pieces_of(const LineShift& shift, std::span<const LineStep> steps,
                             std::uint32_t lines) {
  std::vector<LineStep> starts{{0, 0}, {shift.first, shift.delta}};
  starts.insert(starts.end(), steps.begin(), steps.end());
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::int64_t first = starts[i].first, delta = starts[i].delta;
    std::int64_t end = i + 1 < starts.size() ? std::int64_t{starts[i + 1].first} : lines;
    check(first <= end && end <= lines, "the steps ascend within the lines");
    // Lines deleted before the next piece are the last of this one: the next moves back over them.
    std::int64_t kept = end;
    if (i + 1 < starts.size()) kept -= std::max<std::int64_t>(0, delta - starts[i + 1].delta);
    kept = std::clamp<std::int64_t>(std::min<std::int64_t>(kept, lines - delta), first, end);
    check(kept == first || first + delta >= 0, "no line moves before the first");
    if (first < end) {
      pieces.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(kept),
                        static_cast<std::uint32_t>(end), delta});
    }
  }
  return pieces;
}

// The piece holding a line; a shift has few pieces unless it edits many runs at once.
inline const Piece& piece_of(std::span<const Piece> pieces, std::uint32_t line) {
  if (pieces.size() <= 8) {
    std::size_t at = pieces.size() - 1;
    while (pieces[at].first > line)
      --at;
    return pieces[at];
  }
  return *--std::upper_bound(pieces.begin(), pieces.end(), line,
                             [](std::uint32_t l, const Piece& p) { return l < p.first; });
}

// Where a line goes, none when the shift drops it.
std::optional<std::uint32_t> moved_line(std::span<const Piece> pieces, std::uint32_t line) {
  const Piece& piece = piece_of(pieces, line);
  if (line >= piece.kept) return std::nullopt;
  return static_cast<std::uint32_t>(line + piece.delta);
}

using LineRuns = std::vector<LineMap::Run>;

// Calls visit(line, stored, count) for the kept lines [first, end) of a map, run by run.
template <typename F>
void for_each_stored(std::span<const LineMap::Run> runs, std::uint32_t lines, std::uint32_t first,
                     std::uint32_t end, F&& visit) {
  auto run = std::upper_bound(runs.begin(), runs.end(), first,
                              [](std::uint32_t l, const auto& r) { return l < r.line; });
  for (--run; first < end; ++run) {
    const std::uint32_t run_end = run + 1 == runs.end() ? lines : (run + 1)->line;
    const std::uint32_t stop = std::min(end, run_end);
    visit(first, run->stored + (first - run->line), stop - first);
    first = stop;
  }
}

// The map after the shift: kept lines keep where they are stored, and the lines no kept line
// moves onto (inserted, or freed at the end) take the stored places of the dropped lines, which
// hold nothing. Adjacent runs that continue each other are joined, so an edit and the edit that
// takes it back leave the map as it was.
LineRuns shifted_runs(std::span<const LineMap::Run> runs, std::uint32_t lines,
                      std::span<const Piece> pieces) {
  struct Span {
    std::uint32_t stored, count;
  };
  std::vector<Span> freed;
  for (const Piece& piece : pieces) {
    for_each_stored(runs, lines, piece.kept, piece.end,
                    [&](std::uint32_t, std::uint32_t stored, std::uint32_t count) {
                      freed.push_back({stored, count});
                    });
  }
  LineRuns out;
  auto emit = [&](std::uint32_t line, std::uint32_t stored) {
    if (!out.empty() && out.back().stored + (line - out.back().line) == stored) return;
    out.push_back({line, stored});
  };
  std::size_t next_freed = 0;
  std::uint32_t freed_used = 0;
  auto fill = [&](std::uint32_t line, std::uint32_t end) {
    while (line < end) {
      check(next_freed < freed.size(), "as many lines freed as left empty");
      const Span& span = freed[next_freed];
      const std::uint32_t count = std::min(end - line, span.count - freed_used);
      emit(line, span.stored + freed_used);
      line += count;
      freed_used += count;
      if (freed_used == span.count) {
        ++next_freed;
        freed_used = 0;
      }
    }
  };
  std::uint32_t line = 0;
  for (const Piece& piece : pieces) {
    if (piece.kept == piece.first) continue;
    const auto to = static_cast<std::uint32_t>(piece.first + piece.delta);
    check(to >= line, "kept lines keep their order");
    fill(line, to);
    for_each_stored(runs, lines, piece.first, piece.kept,
                    [&](std::uint32_t from, std::uint32_t stored, std::uint32_t) {
                      emit(static_cast<std::uint32_t>(from + piece.delta), stored);
                    });
    line = static_cast<std::uint32_t>(piece.kept + piece.delta);
  }
  fill(line, lines);
  check(next_freed == freed.size(), "as many lines freed as left empty");
  return out;
}

// Room for one more item, grown as a push would grow it, so that the push cannot fail.
template <typename T>
void room_for_one(std::vector<T>& items) {
  if (items.size() == items.capacity()) items.reserve(std::max<std::size_t>(4, items.size() * 2));
}

// Takes the keys out of the map, `drops` telling their values. When they are much of the map, the
// map of the others is built in one walk instead, sparing the probe runs of erasing each; should
// that find no memory, they are erased one by one, which takes none.
template <typename Drops>
void erase_keys(FlatMap<std::uint32_t>& map, std::span<const std::uint64_t> keys,
                const Drops& drops) {
  if (keys.size() * 4 >= map.size()) {
    try {
      FlatMap<std::uint32_t> kept;
      kept.reserve(map.size() - keys.size());
      FlatMapFiller<std::uint32_t> filler(kept);
      map.for_each([&](std::uint64_t key, std::uint32_t value) {
        if (!drops(value)) filler.add(key, value);
      });
      filler.flush();
      map = std::move(kept);
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  for (std::uint64_t key : keys)
    map.erase(key);
}

// Canonical segments covering the row blocks lo..hi.
template <typename F>
void for_each_canonical_segment(std::uint32_t lo, std::uint32_t hi, F&& visit) {
  std::uint32_t left = lo + kLeaves;
  std::uint32_t right = hi + kLeaves + 1;
  while (left < right) {
    if (left & 1) visit(left++);
    if (right & 1) visit(--right);
    left >>= 1;
    right >>= 1;
  }
}

template <typename F>
void for_each_space_of(const SheetRect& area, F&& visit) {
  if (area.c1 - area.c0 + 1 <= kNarrowWidth) {
    for (std::uint32_t col = area.c0; col <= area.c1; ++col)
      visit(col);
    return;
  }
  std::uint32_t cb0 = area.c0 / 64;
  std::uint32_t cb1 = area.c1 / 64;
  if (cb1 - cb0 + 1 <= kMaxColumnBlocks) {
    for (std::uint32_t block = cb0; block <= cb1; ++block)
      visit(kColumnBlockSpace + block);
    return;
  }
  visit(kWideSpace);
}

}  // namespace

std::size_t DependencyGraph::AreaKeyHash::operator()(const AreaKey& key) const {
  std::uint64_t a = (std::uint64_t{key.r0} << 32) | key.c0;
  std::uint64_t b = (std::uint64_t{key.r1} << 32) | key.c1;
  a ^= b * 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2);
  a ^= a >> 31;
  a *= 0xBF58476D1CE4E5B9ULL;
  return static_cast<std::size_t>(a ^ (a >> 29));
}

DependencyGraph::DependencyGraph() = default;

DependencyGraph::SheetIndex* DependencyGraph::index_of(SheetId sheet) {
  if (sheet >= sheet_indexes_.size() || !sheet_indexes_[sheet]) return nullptr;
  return &*sheet_indexes_[sheet];
}
const DependencyGraph::SheetIndex* DependencyGraph::index_of(SheetId sheet) const {
  return const_cast<DependencyGraph*>(this)->index_of(sheet);
}
DependencyGraph::SheetIndex& DependencyGraph::index_for(SheetId sheet) {
  if (sheet >= sheet_indexes_.size()) sheet_indexes_.resize(std::size_t{sheet} + 1);
  if (!sheet_indexes_[sheet]) sheet_indexes_[sheet].emplace();
  return *sheet_indexes_[sheet];
}

DependencyGraph::SheetLines& DependencyGraph::lines_for(SheetId sheet) {
  if (sheet >= sheet_lines_.size()) sheet_lines_.resize(std::size_t{sheet} + 1);
  return sheet_lines_[sheet];
}

std::uint64_t DependencyGraph::formula_slot(const CellRef& cell) const {
  if (cell.sheet >= sheet_lines_.size()) return pack_cell(cell);
  const SheetLines& lines = sheet_lines_[cell.sheet];
  return pack_cell(CellRef{cell.sheet, lines.rows.stored(cell.row), lines.cols.stored(cell.col)});
}

std::uint64_t DependencyGraph::cell_slot(const CellRef& cell) const {
  if (cell.sheet >= sheet_lines_.size()) return pack_position(cell.row, cell.col);
  const SheetLines& lines = sheet_lines_[cell.sheet];
  return pack_position(lines.rows.stored(cell.row), lines.cols.stored(cell.col));
}

bool DependencyGraph::is_formula(const CellRef& cell) const {
  return formulas_.contains(formula_slot(cell));
}

void DependencyGraph::prefetch_formula(const CellRef& cell) const {
  formulas_.prefetch(formula_slot(cell));
  // The cell's readers are looked for in its sheet's cell table, and its precedent's too: a
  // formula mostly reads its neighbour, whose key shares the cell's pair of slots.
  if (const SheetIndex* index = index_of(cell.sheet)) index->cells.prefetch(cell_slot(cell));
}

void DependencyGraph::reserve(SheetId sheet, std::size_t formulas) {
  formulas_.reserve(formulas_.size() + formulas);
  records_.reserve(std::size_t{records_.size()} + formulas);
  SheetIndex& index = index_for(sheet);
  index.cells.reserve(index.cells.size() + formulas);
  cell_nodes_.reserve(std::size_t{cell_nodes_.size()} + formulas);
}

void DependencyGraph::link_precedents(const CellRef& formula,
                                      std::span<const Precedent> precedents, std::uint32_t tag) {
  // A formula linked again keeps its record: releasing it and taking the free one back would
  // give the same record for two more lookups of the formula table.
  const std::uint64_t slot = formula_slot(formula);
  std::uint32_t id;
  if (const std::uint32_t* found = formulas_.find(slot)) {
    id = *found;
    release_precedents(id);
  } else {
    bound_formulas(formula.sheet, cell_rect(formula));
    id = take_slot(records_, free_records_);
    // Named by the table before it takes the key: a walk over the records passes over one the
    // table never got for running out of memory.
    formulas_.insert(slot, id);
    records_[id].key = pack_cell(formula);
    records_[id].tag = kNoTag;
    // The cell's readers move from its cell node into the record.
    if (SheetIndex* index = index_of(formula.sheet)) {
      const std::uint64_t position = cell_slot(formula);
      if (const std::uint32_t* node = index->cells.find(position)) {
        const std::uint32_t cell_node = *node;
        move_readers(cell_nodes_[cell_node].deps, records_[id].deps, id, NodeKind::Formula);
        index->cells.erase(position);
        free_cell_nodes_.push_back(cell_node);
        if (index->empty()) sheet_indexes_[formula.sheet].reset();
      }
    }
  }
  if (tag != kNoTag) records_[id].tag = tag;
  for (auto p = precedents.begin(); p != precedents.end(); ++p) {
    // Formulas read few precedents: a look back costs less than a list of the distinct ones.
    if (std::find(precedents.begin(), p, *p) != p) continue;
    if (p->kind == Precedent::Kind::UnresolvedSheet) {
      unresolved_[id].push_back(p->sheet_name);
      continue;
    }
    std::uint32_t prec_index = static_cast<std::uint32_t>(records_[id].precs.size());
    records_[id].precs.push_back(PrecRec{kNoNode, 0, NodeKind::Cell});
    add_dependent(id, prec_index, *p);
  }
}

void DependencyGraph::add_dependent(std::uint32_t formula, std::uint32_t prec_index,
                                    const Precedent& p) {
  std::uint32_t node;
  NodeKind kind;
  Dependents* deps;
  if (p.kind == Precedent::Kind::Cell) {
    const CellRef cell{p.area.sheet, p.area.r0, p.area.c0};
    const std::uint32_t* read = may_be_formula(cell) ? formulas_.find(formula_slot(cell)) : nullptr;
    if (read) {
      node = *read;
      kind = NodeKind::Formula;
      deps = &records_[node].deps;
    } else {
      SheetIndex& index = index_for(p.area.sheet);
      const std::uint64_t position = cell_slot(cell);
      if (const std::uint32_t* found = index.cells.find(position)) {
        node = *found;
      } else {
        // The node is made before the index names it: running out of memory between the two
        // leaves a node no one reaches rather than an index entry naming another cell's node.
        node = new_cell_node(pack_cell(cell));
        index.cells.insert(position, node);
        index.bound_read(cell);
      }
      kind = NodeKind::Cell;
      deps = &cell_nodes_[node].deps;
    }
  } else {
    SheetIndex& index = index_for(p.area.sheet);
    kind = NodeKind::Range;
    AreaKey key{p.area.r0, p.area.c0, p.area.r1, p.area.c1};
    auto found = index.areas.find(key);
    if (found == index.areas.end()) {
      node = new_area_node(index, p.area);
      index.areas.emplace(key, node);
    } else {
      node = found->second;
    }
    deps = &range_nodes_[node].deps;
  }
  // The entry goes in before the record names it, so a push that runs out of memory leaves the
  // record unlinked (kNoNode) instead of naming a place past the list's end.
  deps->push_back(DepEntry{formula, prec_index});
  PrecRec& rec = records_[formula].precs[prec_index];
  rec.node = node;
  rec.kind = kind;
  rec.pos = deps->size() - 1;
}

void DependencyGraph::bound_formulas(SheetId sheet, const SheetRect& cells) {
  if (sheet >= formula_bounds_.size()) formula_bounds_.resize(std::size_t{sheet} + 1, kNoBound);
  grow_bound(formula_bounds_[sheet], cells);
}

std::uint32_t DependencyGraph::new_cell_node(std::uint64_t cell_key) {
  const std::uint32_t node = take_slot(cell_nodes_, free_cell_nodes_);
  cell_nodes_[node].key = cell_key;
  return node;
}

void DependencyGraph::move_readers(Dependents& from, Dependents& to, std::uint32_t node,
                                   NodeKind kind) {
  for (const DepEntry& dep : from) {
    PrecRec& prec = records_[dep.formula].precs[dep.prec];
    prec.node = node;
    prec.kind = kind;
  }
  to = std::move(from);
}

std::uint32_t DependencyGraph::new_area_node(SheetIndex& index, const SheetRect& area) {
  const std::uint32_t node = take_slot(range_nodes_, free_range_nodes_);
  RangeNode& range = range_nodes_[node];
  range.area = area;
  range.lists.clear();
  add_to_interval_lists(index, node);
  return node;
}

void DependencyGraph::add_to_interval_lists(SheetIndex& index, std::uint32_t node) {
  const SheetRect area = range_nodes_[node].area;
  for_each_space_of(area, [&](std::uint32_t space) {
    index.space_counts[space] += 1;
    for_each_canonical_segment(area.r0 / kRowBlock, area.r1 / kRowBlock, [&](std::uint32_t seg) {
      // Everything that can run out of memory comes before the pair of entries naming each
      // other: a fault leaves an area in fewer lists, never an entry that names a missing one.
      const std::uint64_t key = list_key(space, seg);
      const std::uint32_t* found = index.lists.find(key);
      const std::uint32_t slot = found ? *found : take_slot(lists_, free_lists_);
      if (!found) index.lists.insert(key, slot);
      std::vector<ListEntry>& list = lists_[slot];
      RangeNode& range = range_nodes_[node];
      room_for_one(range.lists);
      room_for_one(list);
      range.lists.push_back(Membership{slot, static_cast<std::uint32_t>(list.size())});
      list.push_back(ListEntry{node, static_cast<std::uint32_t>(range.lists.size() - 1)});
    });
  });
}

void DependencyGraph::remove_from_interval_lists(SheetIndex& index, std::uint32_t node) {
  RangeNode& range = range_nodes_[node];
  for (const Membership& membership : range.lists) {
    std::vector<ListEntry>& list = lists_[membership.list];
    ListEntry moved = list.back();
    list[membership.pos] = moved;
    range_nodes_[moved.node].lists[moved.membership].pos = membership.pos;
    list.pop_back();
  }
  for_each_space_of(range.area, [&](std::uint32_t space) {
    std::uint32_t* count = index.space_counts.find(space);
    if (--*count == 0) index.space_counts.erase(space);
    for_each_canonical_segment(range.area.r0 / kRowBlock, range.area.r1 / kRowBlock,
                               [&](std::uint32_t seg) {
                                 std::uint64_t key = list_key(space, seg);
                                 std::uint32_t* list = index.lists.find(key);
                                 if (list && lists_[*list].empty()) {
                                   lists_[*list].shrink_to_fit();
                                   free_lists_.push_back(*list);
                                   index.lists.erase(key);
                                 }
                               });
  });
  range.lists.clear();
}

void DependencyGraph::drop_area_node(SheetIndex& index, std::uint32_t node) {
  remove_from_interval_lists(index, node);
  RangeNode& range = range_nodes_[node];
  index.areas.erase(AreaKey{range.area.r0, range.area.c0, range.area.r1, range.area.c1});
  range.lists = {};
  free_range_nodes_.push_back(node);
}

struct DependencyGraph::AreaPlan {
  struct SlotList {
    std::uint32_t slot;
    std::vector<ListEntry> entries;
  };
  std::vector<std::uint32_t> nodes;
  std::vector<SheetRect> areas;                   // per node
  std::vector<std::vector<Membership>> lists_of;  // per node
  std::vector<SlotList> lists;
  decltype(SheetIndex::areas) keys;
  FlatMap<std::uint32_t> list_keys;  // (space, segment) -> entry of `lists`
  FlatMap<std::uint32_t> space_counts;
  std::vector<std::uint32_t> unused_slots;  // the sheet's lists that no area is in now
  std::size_t free_taken = 0;               // slots taken from the end of the free list
  std::size_t appended = 0;                 // slots added after the last
};

template <typename Moved>
DependencyGraph::AreaPlan DependencyGraph::plan_areas(SheetIndex& index, const Moved& moved_area) {
  AreaPlan plan;
  plan.nodes.reserve(index.areas.size());
  plan.areas.reserve(index.areas.size());
  plan.keys.reserve(index.areas.size());
  for (const auto& [key, node] : index.areas) {
    const SheetRect area = moved_area(range_nodes_[node].area);
    plan.nodes.push_back(node);
    plan.areas.push_back(area);
    check(plan.keys.emplace(AreaKey{area.r0, area.c0, area.r1, area.c1}, node).second,
          "a shifted area lands on another");
  }
  // Slots of the sheet's lists are used again first, then freed ones, then new ones.
  std::vector<std::uint32_t> own;
  index.lists.for_each([&](std::uint64_t, std::uint32_t slot) { own.push_back(slot); });
  auto next_slot = [&]() -> std::uint32_t {
    const std::size_t used = plan.lists.size();
    if (used < own.size()) return own[used];
    if (plan.free_taken < free_lists_.size())
      return free_lists_[free_lists_.size() - 1 - plan.free_taken++];
    return static_cast<std::uint32_t>(lists_.size() + plan.appended++);
  };
  plan.lists_of.resize(plan.nodes.size());
  for (std::uint32_t i = 0; i < plan.nodes.size(); ++i) {
    const SheetRect& area = plan.areas[i];
    for_each_space_of(area, [&](std::uint32_t space) {
      plan.space_counts[space] += 1;
      for_each_canonical_segment(area.r0 / kRowBlock, area.r1 / kRowBlock, [&](std::uint32_t seg) {
        auto [entry, fresh] = plan.list_keys.try_emplace(list_key(space, seg));
        if (fresh) {
          *entry = static_cast<std::uint32_t>(plan.lists.size());
          const std::uint32_t slot = next_slot();
          plan.lists.push_back({slot, {}});
        }
        AreaPlan::SlotList& list = plan.lists[*entry];
        plan.lists_of[i].push_back(
            Membership{list.slot, static_cast<std::uint32_t>(list.entries.size())});
        list.entries.push_back(
            ListEntry{plan.nodes[i], static_cast<std::uint32_t>(plan.lists_of[i].size() - 1)});
      });
    });
  }
  for (std::size_t k = plan.lists.size(); k < own.size(); ++k)
    plan.unused_slots.push_back(own[k]);
  // The commit only moves: the list table and the free list have their room already.
  lists_.reserve(lists_.size() + plan.appended);
  free_lists_.reserve(
      std::max(lists_.size() + plan.appended, free_lists_.size() + plan.unused_slots.size()));
  plan.list_keys.for_each_mut(
      [&](std::uint64_t, std::uint32_t& entry) { entry = plan.lists[entry].slot; });
  return plan;
}

void DependencyGraph::commit_areas(SheetIndex& index, AreaPlan& plan) noexcept {
  free_lists_.resize(free_lists_.size() - plan.free_taken);
  lists_.resize(lists_.size() + plan.appended);
  for (std::uint32_t slot : plan.unused_slots) {
    lists_[slot] = {};
    free_lists_.push_back(slot);
  }
  for (AreaPlan::SlotList& list : plan.lists)
    lists_[list.slot] = std::move(list.entries);
  for (std::uint32_t i = 0; i < plan.nodes.size(); ++i) {
    RangeNode& range = range_nodes_[plan.nodes[i]];
    range.area = plan.areas[i];
    range.lists = std::move(plan.lists_of[i]);
  }
  index.areas.swap(plan.keys);
  index.lists.swap(plan.list_keys);
  index.space_counts.swap(plan.space_counts);
}

void DependencyGraph::shift_lines(const LineShift& shift, std::span<const LineStep> steps) {
  const bool rows = shift.rows;
  const std::uint32_t lines = rows ? kMaxRows : kMaxCols;
  const std::vector<Piece> pieces = pieces_of(shift, steps, lines);
  auto in_band = [&](std::uint32_t first, std::uint32_t last) {
    return !shift.band || (first >= shift.band->first && last <= shift.band->second);
  };
  // The packed cell after the shift: the same when the shift leaves it, kEmptyKey when it drops
  // it. Runs over every record and node, so it works on the packed fields, inline, and starts
  // from the piece of the entry before, where most entries lie.
  const unsigned along_bit = rows ? 14 : 0;
  const std::uint64_t along_mask = rows ? 0xFFFFF : 0x3FFF;
  auto moved_cell = [&](std::uint64_t key, const Piece*& near)
                        __attribute__((always_inline)) -> std::uint64_t {
    if ((key >> 34) != shift.sheet) return key;
    const auto along = static_cast<std::uint32_t>((key >> along_bit) & along_mask);
    if (along < shift.first) return key;
    if (shift.band) {
      const auto across = static_cast<std::uint32_t>(rows ? key & 0x3FFF : (key >> 14) & 0xFFFFF);
      if (!in_band(across, across)) return key;
    }
    if (along < near->first || along >= near->end) near = &piece_of(pieces, along);
    if (along >= near->kept) return FlatSet::kEmptyKey;
    return key + (static_cast<std::uint64_t>(near->delta) << along_bit);
  };

  // Everything that can run out of memory comes first. Whole lines move by a new line map; a
  // band of them, or a map grown into too many runs, is re-keyed entry by entry.
  constexpr std::size_t kMaxRuns = 256;
  SheetLines& lines_of_sheet = lines_for(shift.sheet);
  LineMap& axis = rows ? lines_of_sheet.rows : lines_of_sheet.cols;
  std::optional<LineRuns> runs;
  if (!shift.band) runs = shifted_runs(axis.runs(), lines, pieces);
  const bool rekey = !runs || runs->size() > kMaxRuns;
  // Where the cells of dropped lines were kept, to tell a freed node there from a live one.
  const SheetLines before = rekey ? SheetLines{} : lines_of_sheet;
  SheetLines target;
  if (rekey && shift.band) target = lines_of_sheet;
  std::optional<KeyMoves> formula_moves, cell_moves;
  SheetIndex* index = index_of(shift.sheet);
  if (rekey) {
    auto slot_under = [&](const CellRef& cell, bool with_sheet) {
      const std::uint32_t row = target.rows.stored(cell.row), col = target.cols.stored(cell.col);
      return with_sheet ? pack_cell(CellRef{cell.sheet, row, col}) : pack_position(row, col);
    };
    auto target_of = [&](std::uint64_t slot, std::uint64_t key,
                         bool with_sheet) -> std::optional<std::uint64_t> {
      if (unpack_cell(key).sheet != shift.sheet) return std::nullopt;
      const Piece* near = &pieces.front();
      const std::uint64_t to = moved_cell(key, near);
      check(to != FlatSet::kEmptyKey, "a shifted cell stands on a dropped line");
      const std::uint64_t target_slot = slot_under(unpack_cell(to), with_sheet);
      if (target_slot == slot) return std::nullopt;
      return target_slot;
    };
    formula_moves = plan_moves(formulas_, [&](std::uint64_t slot, std::uint32_t record) {
      return target_of(slot, records_[record].key, true);
    });
    if (index) {
      cell_moves = plan_moves(index->cells, [&](std::uint64_t slot, std::uint32_t node) {
        return target_of(slot, cell_nodes_[node].key, false);
      });
    }
  }
  auto area_moves = [&](const SheetRect& area) {
    const std::uint32_t along = rows ? area.r0 : area.c0;
    return along >= shift.first && in_band(rows ? area.c0 : area.r0, rows ? area.c1 : area.r1);
  };
  std::optional<AreaPlan> areas;
  if (index && std::any_of(index->areas.begin(), index->areas.end(), [&](const auto& entry) {
        return area_moves(range_nodes_[entry.second].area);
      })) {
    areas = plan_areas(*index, [&](SheetRect area) {
      if (!area_moves(area)) return area;
      std::uint32_t& first = rows ? area.r0 : area.c0;
      std::uint32_t& last = rows ? area.r1 : area.c1;
      const std::optional<std::uint32_t> to_first = moved_line(pieces, first);
      const std::optional<std::uint32_t> to_last = moved_line(pieces, last);
      check(to_first && to_last && *to_last - *to_first == last - first,
            "a shifted area moves whole");
      first = *to_first;
      last = *to_last;
      return area;
    });
  }

  // The moves run on the pool's threads, made now.
  (void)platform::shared_worker_pool();

  // Then the moves, which cannot fail.
  if (rekey) {
    lines_of_sheet = std::move(target);
    apply_moves(formulas_, *formula_moves, "a shifted formula lands on another");
    if (cell_moves) apply_moves(index->cells, *cell_moves, "a shifted cell lands on another");
  } else {
    axis.assign(std::move(*runs));
  }
  // The read cells and the formulas moved somewhere along the axis: their bounds are kept whole
  // rather than followed.
  const auto whole_along = [&](SheetRect& bound) {
    (rows ? bound.r0 : bound.c0) = 0;
    (rows ? bound.r1 : bound.c1) = lines - 1;
  };
  if (index && !index->cells.empty()) whole_along(index->read_bound);
  if (shift.sheet < formula_bounds_.size() && formula_bounds_[shift.sheet] != kNoBound)
    whole_along(formula_bounds_[shift.sheet]);
  // Each record and node moves on its own: millions of them move in parts on the pool's
  // threads, each part from the piece of its own entry before.
  const auto move_records = [&](std::uint32_t begin, std::uint32_t end) {
    const Piece* near = &pieces.front();
    for (std::uint32_t id = begin; id < end; ++id) {
      FormulaRec& rec = records_[id];
      const std::uint64_t to = moved_cell(rec.key, near);
      if (to == rec.key) continue;
      check(to != FlatSet::kEmptyKey, "a shifted formula stands on a dropped line");
      rec.key = to;
    }
  };
  // Freed nodes keep the cell they had, so one may stand on a dropped line.
  const auto move_nodes = [&](std::uint32_t begin, std::uint32_t end) {
    const Piece* near = &pieces.front();
    for (std::uint32_t node = begin; node < end; ++node) {
      CellNode& cell = cell_nodes_[node];
      const std::uint64_t to = moved_cell(cell.key, near);
      if (to == cell.key) continue;
      if (to != FlatSet::kEmptyKey) {
        cell.key = to;
        continue;
      }
      if (rekey || !index) continue;
      const CellRef at = unpack_cell(cell.key);
      const std::uint32_t* kept =
          index->cells.find(pack_position(before.rows.stored(at.row), before.cols.stored(at.col)));
      check(!kept || *kept != node, "a shifted cell stands on a dropped line");
    }
  };
  in_parts(records_.size(), move_records);
  in_parts(cell_nodes_.size(), move_nodes);
  if (areas) commit_areas(*index, *areas);
}

void DependencyGraph::fix_moved_entry(const DepEntry& moved, std::uint32_t new_pos) {
  records_[moved.formula].precs[moved.prec].pos = new_pos;
}

void DependencyGraph::remove_dependent(const PrecRec& rec, SheetId sheet) {
  if (rec.node == kNoNode) return;
  Dependents& deps = rec.kind == NodeKind::Formula ? records_[rec.node].deps
                     : rec.kind == NodeKind::Range ? range_nodes_[rec.node].deps
                                                   : cell_nodes_[rec.node].deps;
  DepEntry moved = deps.back();
  deps[rec.pos] = moved;
  fix_moved_entry(moved, rec.pos);
  deps.pop_back();
  if (!deps.empty() || rec.kind == NodeKind::Formula) return;
  SheetIndex* index = index_of(sheet);
  if (rec.kind == NodeKind::Range) {
    drop_area_node(*index, rec.node);
  } else {
    index->cells.erase(cell_slot(unpack_cell(cell_nodes_[rec.node].key)));
    free_cell_nodes_.push_back(rec.node);
  }
  if (index->empty()) sheet_indexes_[sheet].reset();
}

SheetId DependencyGraph::sheet_of_prec(const FormulaRec&, const PrecRec& prec) const {
  switch (prec.kind) {
    case NodeKind::Range:
      return range_nodes_[prec.node].area.sheet;
    case NodeKind::Formula:
      return unpack_cell(records_[prec.node].key).sheet;
    case NodeKind::Cell:
      break;
  }
  return unpack_cell(cell_nodes_[prec.node].key).sheet;
}

void DependencyGraph::unlink_precedents(const CellRef& formula) {
  const std::uint64_t slot = formula_slot(formula);
  const std::uint32_t* found = formulas_.find(slot);
  if (!found) return;
  std::uint32_t id = *found;
  // Its readers stay, reading a cell that holds no formula now. Their node comes first: nothing
  // after it can run out of memory and leave the formula half unlinked.
  if (!records_[id].deps.empty()) {
    const std::uint32_t node = new_cell_node(pack_cell(formula));
    SheetIndex& index = index_for(formula.sheet);
    index.cells.insert(cell_slot(formula), node);
    index.bound_read(formula);
    move_readers(records_[id].deps, cell_nodes_[node].deps, node, NodeKind::Cell);
  }
  formulas_.erase(slot);
  release_precedents(id);
  records_[id].key = FlatSet::kEmptyKey;
  free_records_.push_back(id);
}

void DependencyGraph::release_precedents(std::uint32_t id) {
  for (std::size_t i = 0; i < records_[id].precs.size(); ++i) {
    PrecRec prec = records_[id].precs[i];
    if (prec.node == kNoNode) continue;
    remove_dependent(prec, sheet_of_prec(records_[id], prec));
  }
  records_[id].precs.clear();
  unresolved_.erase(id);
}

void DependencyGraph::unlink_formulas(std::span<const CellRef> formulas) {
  // Below this many formulas, one at a time.
  constexpr std::size_t kInBulk = 4096;
  if (formulas.size() < std::min(kInBulk, formulas_.size())) {
    for (const CellRef& cell : formulas)
      unlink_precedents(cell);
    return;
  }
  const std::vector<std::uint32_t> ids =
      find_each(formulas.size(), [&](std::size_t i) { return formulas[i]; }, false);
  std::vector<bool> seen(records_.size(), false);
  std::vector<std::uint32_t> distinct;
  for (std::uint32_t id : ids) {
    if (id != kNoNode && !seen[id]) {
      seen[id] = true;
      distinct.push_back(id);
    }
  }
  if (distinct.size() < formulas_.size() || distinct.empty()) {
    if (distinct.size() < kInBulk) {
      for (std::uint32_t id : distinct)
        unlink_precedents(unpack_cell(records_[id].key));
      return;
    }
    // A formula read by one that stays leaves a cell node for it: those go one at a time, the
    // others together (a chain of copies among them).
    std::vector<std::uint32_t> together;
    together.reserve(distinct.size());
    for (std::uint32_t id : distinct) {
      const Dependents& readers = records_[id].deps;
      if (std::all_of(readers.begin(), readers.end(),
                      [&](const DepEntry& reader) { return seen[reader.formula]; })) {
        together.push_back(id);
      } else {
        unlink_precedents(unpack_cell(records_[id].key));
      }
    }
    release_together(together);
    return;
  }
  // With no formula left every node and interval list is empty and would be dropped one by one;
  // the spill areas are no links and stay.
  formulas_ = {};
  records_.clear();
  free_records_.clear();
  cell_nodes_.clear();
  free_cell_nodes_.clear();
  range_nodes_.clear();
  free_range_nodes_.clear();
  lists_.clear();
  free_lists_.clear();
  sheet_indexes_.clear();
  formula_bounds_.clear();
  sheet_lines_.clear();
  unresolved_ = {};
}

void DependencyGraph::release_together(std::span<const std::uint32_t> ids) {
  // What the release needs is allocated before it changes anything: the formulas' slots, and
  // room for the cell nodes they leave unread.
  std::vector<std::uint64_t> slots;
  slots.reserve(ids.size());
  std::size_t cell_precs = 0;
  for (std::uint32_t id : ids) {
    slots.push_back(formula_slot(unpack_cell(records_[id].key)));
    for (const PrecRec& prec : records_[id].precs)
      cell_precs += prec.kind == NodeKind::Cell && prec.node != kNoNode;
  }
  std::vector<std::uint32_t> unread_nodes;
  unread_nodes.reserve(cell_precs);
  std::vector<std::uint64_t> node_slots;
  node_slots.reserve(cell_precs);
  std::vector<bool> released(records_.size(), false), unread(cell_nodes_.size(), false);

  for (std::uint32_t id : ids) {
    released[id] = true;
    FormulaRec& record = records_[id];
    for (std::uint32_t i = 0; i < record.precs.size(); ++i) {
      const PrecRec prec = record.precs[i];
      if (prec.node == kNoNode) continue;
      // A formula read is its own record, released here before or after its readers: their
      // entries leave its list as they go.
      if (prec.kind != NodeKind::Cell) {
        remove_dependent(prec, sheet_of_prec(record, prec));
        continue;
      }
      // The node leaves its sheet's cell table below, with the others.
      Dependents& deps = cell_nodes_[prec.node].deps;
      const DepEntry moved = deps.back();
      deps[prec.pos] = moved;
      fix_moved_entry(moved, prec.pos);
      deps.pop_back();
      if (deps.empty()) {
        unread_nodes.push_back(prec.node);
        unread[prec.node] = true;
      }
    }
    record.precs.clear();
    unresolved_.erase(id);
    record.key = FlatSet::kEmptyKey;
    free_records_.push_back(id);
  }
  erase_keys(formulas_, slots, [&](std::uint32_t id) { return released[id]; });

  const auto sheet_of_node = [&](std::uint32_t node) { return unpack_cell(cell_nodes_[node].key).sheet; };
  const auto by_sheet = [&](std::uint32_t a, std::uint32_t b) {
    return sheet_of_node(a) < sheet_of_node(b);
  };
  // Mostly the nodes of one sheet, in no need of sorting.
  if (!std::is_sorted(unread_nodes.begin(), unread_nodes.end(), by_sheet))
    std::sort(unread_nodes.begin(), unread_nodes.end(), by_sheet);
  for (std::size_t at = 0; at < unread_nodes.size();) {
    const SheetId sheet = sheet_of_node(unread_nodes[at]);
    node_slots.clear();
    for (; at < unread_nodes.size() && sheet_of_node(unread_nodes[at]) == sheet; ++at) {
      node_slots.push_back(cell_slot(unpack_cell(cell_nodes_[unread_nodes[at]].key)));
      free_cell_nodes_.push_back(unread_nodes[at]);
    }
    SheetIndex& index = *index_of(sheet);
    erase_keys(index.cells, node_slots, [&](std::uint32_t node) { return unread[node]; });
    if (index.empty()) sheet_indexes_[sheet].reset();
  }
}

std::vector<CellRef> DependencyGraph::remove_sheet(SheetId sheet) {
  std::vector<std::uint64_t> keys;
  formulas_.for_each([&](std::uint64_t, std::uint32_t record) {
    if (unpack_cell(records_[record].key).sheet == sheet) keys.push_back(records_[record].key);
  });
  std::sort(keys.begin(), keys.end());
  // Formulas elsewhere keep their precedents naming this sheet, without reverse edges.
  for (std::uint64_t key : keys) {
    Dependents& readers = records_[*formulas_.find(formula_slot(unpack_cell(key)))].deps;
    for (const DepEntry& dep : readers)
      records_[dep.formula].precs[dep.prec].node = kNoNode;
    readers.clear();
  }
  std::vector<CellRef> removed;
  removed.reserve(keys.size());
  for (std::uint64_t key : keys) {
    removed.push_back(unpack_cell(key));
    unlink_precedents(removed.back());
  }
  if (SheetIndex* index = index_of(sheet)) {
    index->cells.for_each([&](std::uint64_t, std::uint32_t node) {
      for (const DepEntry& dep : cell_nodes_[node].deps)
        records_[dep.formula].precs[dep.prec].node = kNoNode;
      cell_nodes_[node].deps.clear();
      free_cell_nodes_.push_back(node);
    });
    for (const auto& [key, node] : index->areas) {
      for (const DepEntry& dep : range_nodes_[node].deps)
        records_[dep.formula].precs[dep.prec].node = kNoNode;
      range_nodes_[node].deps.clear();
      range_nodes_[node].lists = {};
      free_range_nodes_.push_back(node);
    }
    index->lists.for_each([&](std::uint64_t, std::uint32_t list) {
      lists_[list] = {};
      free_lists_.push_back(list);
    });
    sheet_indexes_[sheet].reset();
  }
  if (sheet < formula_bounds_.size()) formula_bounds_[sheet] = kNoBound;
  if (sheet < sheet_lines_.size()) sheet_lines_[sheet] = {};
  std::vector<std::uint64_t> anchors;
  spill_areas_.for_each([&](std::uint64_t key, const SheetRect&) {
    if (unpack_cell(key).sheet == sheet) anchors.push_back(key);
  });
  for (std::uint64_t key : anchors)
    spill_areas_.erase(key);
  return removed;
}

void DependencyGraph::set_spill_area(const CellRef& anchor, const std::optional<SheetRect>& area) {
  if (area) {
    spill_areas_.insert(pack_cell(anchor), *area);
  } else {
    spill_areas_.erase(pack_cell(anchor));
  }
}

std::optional<SheetRect> DependencyGraph::spill_area(const CellRef& anchor) const {
  if (const SheetRect* area = spill_areas_.find(pack_cell(anchor))) return *area;
  return std::nullopt;
}

std::vector<SheetRect> DependencyGraph::precedent_areas(const CellRef& formula) const {
  std::vector<SheetRect> out;
  const std::uint32_t* id = formulas_.find(formula_slot(formula));
  if (!id) return out;
  for (const PrecRec& prec : records_[*id].precs) {
    if (prec.node == kNoNode) continue;
    if (prec.kind == NodeKind::Range) {
      out.push_back(range_nodes_[prec.node].area);
    } else {
      CellRef cell = unpack_cell(prec.kind == NodeKind::Formula
                                     ? static_cast<std::uint64_t>(records_[prec.node].key)
                                     : static_cast<std::uint64_t>(cell_nodes_[prec.node].key));
      out.push_back(SheetRect{cell.sheet, cell.row, cell.col, cell.row, cell.col});
    }
  }
  return out;
}

std::vector<std::string> DependencyGraph::unresolved_sheets(const CellRef& formula) const {
  const std::uint32_t* id = formulas_.find(formula_slot(formula));
  if (!id) return {};
  const std::vector<std::string>* names = unresolved_.find(*id);
  return names ? *names : std::vector<std::string>{};
}

std::vector<CellRef> DependencyGraph::formulas_with_unresolved_sheets() const {
  std::vector<std::uint64_t> keys;
  unresolved_.for_each(
      [&](std::uint64_t id, const std::vector<std::string>&) { keys.push_back(records_[id].key); });
  std::sort(keys.begin(), keys.end());
  std::vector<CellRef> out;
  for (std::uint64_t key : keys)
    out.push_back(unpack_cell(key));
  return out;
}

std::size_t DependencyGraph::memory_bytes() const {
  std::size_t total = formulas_.memory_bytes() + records_.capacity() * sizeof(FormulaRec) +
                      cell_nodes_.capacity() * sizeof(CellNode) +
                      range_nodes_.capacity() * sizeof(RangeNode) + spill_areas_.memory_bytes() +
                      walk_marks_.capacity() * sizeof(WalkMark);
  for (std::uint32_t id = 0; id < records_.size(); ++id)
    total += records_[id].precs.heap_bytes() + records_[id].deps.heap_bytes();
  for (std::uint32_t node = 0; node < cell_nodes_.size(); ++node)
    total += cell_nodes_[node].deps.heap_bytes();
  for (const RangeNode& node : range_nodes_)
    total += node.deps.heap_bytes() + node.lists.capacity() * sizeof(Membership);
  for (const auto& list : lists_)
    total += list.capacity() * sizeof(ListEntry);
  for (const auto& index : sheet_indexes_) {
    if (index)
      total += index->cells.memory_bytes() + index->lists.memory_bytes() + index->areas.size() * 48;
  }
  return total;
}

}  // namespace norva::formula
