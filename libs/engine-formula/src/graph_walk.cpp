// The graph's read side: the formulas reading a cell or an area, and the walks that give
// recalculation orders, each formula after what it reads.

#include <algorithm>
#include <bit>
#include <tuple>

#include "graph_order.hpp"
#include "graph_shared.hpp"
#include "key_sort.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {

using namespace order;

namespace {

struct SegmentSpan {
  std::uint32_t lo, hi;
};
SegmentSpan segment_span(std::uint32_t segment) {
  std::uint32_t depth = static_cast<std::uint32_t>(std::bit_width(segment)) - 1;
  std::uint32_t width = kLeaves >> depth;
  std::uint32_t lo = (segment - (1u << depth)) * width;
  return {lo, lo + width - 1};
}

// The lines first..last of one axis where the cell tables keep them: a span per run of the
// axis' line map that they meet.
class KeptLines {
 public:
  KeptLines(const LineMap* map, std::uint32_t first, std::uint32_t last) {
    if (!map) {
      spans_.push_back({first, last});
      return;
    }
    const std::span<const LineMap::Run> runs = map->runs();
    auto run = std::upper_bound(runs.begin(), runs.end(), first,
                                [](std::uint32_t l, const LineMap::Run& r) { return l < r.line; });
    for (--run; run != runs.end() && run->line <= last; ++run) {
      const std::uint32_t lo = std::max(first, run->line);
      const std::uint32_t hi = run + 1 == runs.end() ? last : std::min(last, (run + 1)->line - 1);
      spans_.push_back({run->stored + (lo - run->line), run->stored + (hi - run->line)});
    }
  }
  bool holds(std::uint32_t kept) const {
    return std::any_of(spans_.begin(), spans_.end(),
                       [&](const auto& span) { return kept >= span.first && kept <= span.second; });
  }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;
};

}  // namespace

template <typename F>
void DependencyGraph::for_each_area_containing(const SheetIndex& index, std::uint32_t row,
                                               std::uint32_t col, F&& visit) const {
  if (index.space_counts.empty()) return;
  const std::uint32_t spaces[3] = {col, kColumnBlockSpace + col / 64, kWideSpace};
  for (std::uint32_t space : spaces) {
    if (!index.space_counts.contains(space)) continue;
    for (std::uint32_t seg = kLeaves + row / kRowBlock; seg >= 1; seg >>= 1) {
      const std::uint32_t* list = index.lists.find(list_key(space, seg));
      if (!list) continue;
      for (const ListEntry& entry : lists_[*list]) {
        const RangeNode& node = range_nodes_[entry.node];
        if (node.area.r0 <= row && row <= node.area.r1 && node.area.c0 <= col &&
            col <= node.area.c1) {
          visit(node);
        }
      }
    }
  }
}

template <typename F>
void DependencyGraph::for_each_area_intersecting(const SheetIndex& index, const SheetRect& area,
                                                 F&& visit) const {
  if (index.space_counts.empty()) return;
  std::uint32_t rb0 = area.r0 / kRowBlock;
  std::uint32_t rb1 = area.r1 / kRowBlock;
  auto visit_list = [&](std::uint32_t list) {
    for (const ListEntry& entry : lists_[list]) {
      const RangeNode& node = range_nodes_[entry.node];
      if (areas_intersect(node.area, area)) visit(node);
    }
  };
  auto visit_space = [&](std::uint32_t space) {
    if (!index.space_counts.contains(space)) return;
    std::uint64_t estimate = 2 * std::uint64_t{rb1 - rb0 + 1} + 32;
    if (estimate > index.lists.size()) {
      index.lists.for_each([&](std::uint64_t key, std::uint32_t list) {
        if ((key >> 15) != space) return;
        SegmentSpan span = segment_span(static_cast<std::uint32_t>(key & 0x7FFF));
        if (span.hi >= rb0 && span.lo <= rb1) visit_list(list);
      });
      return;
    }
    std::vector<std::uint32_t> stack{1};
    while (!stack.empty()) {
      std::uint32_t seg = stack.back();
      stack.pop_back();
      SegmentSpan span = segment_span(seg);
      if (span.hi < rb0 || span.lo > rb1) continue;
      if (const std::uint32_t* list = index.lists.find(list_key(space, seg))) visit_list(*list);
      if (seg < kLeaves) {
        stack.push_back(2 * seg);
        stack.push_back(2 * seg + 1);
      }
    }
  };
  auto visit_spaces = [&](std::uint32_t first, std::uint32_t last) {
    if (last - first + 1 > index.space_counts.size()) {
      std::vector<std::uint32_t> present;
      index.space_counts.for_each([&](std::uint64_t space, std::uint32_t) {
        if (space >= first && space <= last) present.push_back(static_cast<std::uint32_t>(space));
      });
      for (std::uint32_t space : present)
        visit_space(space);
    } else {
      for (std::uint32_t space = first; space <= last; ++space)
        visit_space(space);
    }
  };
  visit_spaces(area.c0, area.c1);
  visit_spaces(kColumnBlockSpace + area.c0 / 64, kColumnBlockSpace + area.c1 / 64);
  visit_space(kWideSpace);
}

const DependencyGraph::Dependents* DependencyGraph::readers_of(std::uint64_t cell_key) const {
  const CellRef cell = unpack_cell(cell_key);
  if (const std::uint32_t* formula = formulas_.find(formula_slot(cell)))
    return &records_[*formula].deps;
  const SheetIndex* index = index_of(cell.sheet);
  if (!index) return nullptr;
  const std::uint32_t* node = index->cells.find(cell_slot(cell));
  return node ? &cell_nodes_[*node].deps : nullptr;
}

template <typename F>
void DependencyGraph::for_each_read_cell(const SheetIndex* index, const SheetRect& area,
                                         F&& visit, bool literals_only) const {
  // A large area is matched against what the tables hold rather than looked up cell by cell:
  // the tables' keys are walked in order and tested against the area's kept lines, which reads
  // no record or node but those inside it. A walk costs far less per entry than a look-up (one
  // miss in a table of millions, and the kept lines of the cell), so it wins well before the
  // area holds as many cells as the table.
  constexpr std::uint64_t kWalkedPerFound = 16;
  const std::uint64_t count = area_cell_count(area);
  const bool find_formulas = !literals_only && count * kWalkedPerFound <= formulas_.size();
  const bool scan_formulas = !literals_only && !find_formulas;
  const bool scan_cells = index && count * kWalkedPerFound > index->cells.size();
  if (scan_formulas || scan_cells) {
    const SheetLines* lines = area.sheet < sheet_lines_.size() ? &sheet_lines_[area.sheet] : nullptr;
    const KeptLines rows(lines ? &lines->rows : nullptr, area.r0, area.r1);
    const KeptLines cols(lines ? &lines->cols : nullptr, area.c0, area.c1);
    if (scan_formulas) {
      formulas_.for_each([&](std::uint64_t slot, std::uint32_t formula) {
        const CellRef kept = unpack_cell(slot);
        if (kept.sheet == area.sheet && rows.holds(kept.row) && cols.holds(kept.col))
          visit(records_[formula].deps);
      });
    }
    if (scan_cells) {
      index->cells.for_each([&](std::uint64_t slot, std::uint32_t node) {
        if (rows.holds(position_row(slot)) && cols.holds(position_col(slot)))
          visit(cell_nodes_[node].deps);
      });
    }
  }
  const bool find_cells = index && !scan_cells;
  if (!find_formulas && !find_cells) return;
  for (std::uint32_t row = area.r0; row <= area.r1; ++row) {
    for (std::uint32_t col = area.c0; col <= area.c1; ++col) {
      if (find_formulas) {
        if (const std::uint32_t* formula =
                formulas_.find(formula_slot(CellRef{area.sheet, row, col})))
          visit(records_[*formula].deps);
      }
      if (find_cells) {
        if (const std::uint32_t* node = index->cells.find(cell_slot(CellRef{area.sheet, row, col})))
          visit(cell_nodes_[*node].deps);
      }
    }
  }
}

template <typename F>
void DependencyGraph::for_each_dependent(std::uint64_t cell_key, const Dependents* own,
                                         F&& visit) const {
  auto take = [&](const Dependents& deps) {
    for (const DepEntry& dep : deps)
      visit(dep.formula);
  };
  if (own) take(*own);
  const CellRef cell = unpack_cell(cell_key);
  const SheetIndex* index = index_of(cell.sheet);
  if (index) {
    for_each_area_containing(*index, cell.row, cell.col,
                             [&](const RangeNode& node) { take(node.deps); });
  }
  if (spill_areas_.empty()) return;
  const SheetRect* spill = spill_areas_.find(cell_key);
  if (!spill) return;
  for_each_read_cell(index, *spill, take);
  if (index) {
    for_each_area_intersecting(*index, *spill, [&](const RangeNode& node) { take(node.deps); });
  }
}

void DependencyGraph::append_dependents(std::uint64_t cell_key,
                                        std::vector<std::uint64_t>& out) const {
  for_each_dependent(cell_key, readers_of(cell_key),
                     [&](std::uint32_t formula) { out.push_back(records_[formula].key); });
}

std::vector<std::uint64_t> DependencyGraph::dependent_keys(std::uint64_t cell_key) const {
  std::vector<std::uint64_t> out;
  append_dependents(cell_key, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<CellRef> DependencyGraph::dependents(const CellRef& cell) const {
  std::vector<std::uint64_t> keys = dependent_keys(pack_cell(cell));
  std::vector<CellRef> out;
  out.reserve(keys.size());
  for (std::uint64_t key : keys)
    out.push_back(unpack_cell(key));
  return out;
}

std::vector<CellRef> DependencyGraph::readers_of_area(const SheetRect& area) const {
  std::vector<std::uint64_t> keys;
  auto take = [&](const Dependents& deps) {
    for (const DepEntry& dep : deps)
      keys.push_back(records_[dep.formula].key);
  };
  const SheetIndex* index = index_of(area.sheet);
  for_each_read_cell(index, area, take);
  if (index) {
    for_each_area_intersecting(*index, area, [&](const RangeNode& node) { take(node.deps); });
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<CellRef> out;
  out.reserve(keys.size());
  for (std::uint64_t key : keys)
    out.push_back(unpack_cell(key));
  return out;
}

FlatSet DependencyGraph::affected_cells(std::span<const CellRef> cells) const {
  FlatSet visited;
  std::vector<std::uint64_t> stack;
  auto visit = [&](std::uint32_t formula) {
    const std::uint64_t key = records_[formula].key;
    if (visited.try_emplace(key).second) stack.push_back(key);
  };
  for (const CellRef& cell : cells) {
    if (const std::uint32_t* formula = formulas_.find(formula_slot(cell))) visit(*formula);
  }
  // Every formula is listed (a bulk load): the set is complete and closed already.
  if (visited.size() == formulas_.size()) return visited;
  for (const CellRef& cell : cells) {
    const std::uint64_t key = pack_cell(cell);
    if (!is_formula(cell)) for_each_dependent(key, readers_of(key), visit);
  }
  while (!stack.empty()) {
    const std::uint64_t key = stack.back();
    stack.pop_back();
    for_each_dependent(key, readers_of(key), visit);
  }
  return visited;
}

DependencyGraph::TopoResult DependencyGraph::topological_order(const FlatSet& nodes) const {
  std::vector<std::uint64_t> keys = sorted_keys(nodes);
  NodeGraph graph = build_node_graph(keys, [&](std::uint32_t i, std::vector<std::uint64_t>& out) {
    append_dependents(keys[i], out);
  });
  KahnResult sorted = kahn(graph);
  TopoResult result;
  if (sorted.order.size() == graph.keys.size()) {
    result.order = to_cells(sorted.order, graph);
  } else {
    result.cycle = to_cells(find_cycle(graph, sorted.in_degree), graph);
  }
  return result;
}

RecalcOrder DependencyGraph::recalc_order(const FlatSet& nodes) const {
  std::vector<std::uint64_t> keys = sorted_keys(nodes);
  auto deps_of = [&](std::uint32_t i, std::vector<std::uint64_t>& out) {
    append_dependents(keys[i], out);
  };
  // No records, so no record key is asked for.
  return order_node_graph(build_node_graph(keys, deps_of), true, {},
                          [](std::uint32_t) { return FlatSet::kEmptyKey; });
}

RecalcOrder DependencyGraph::affected_order(std::span<const CellRef> cells,
                                            std::span<const SheetRect> literal_areas,
                                            bool listed_order, bool by_runs,
                                            std::span<const std::uint32_t> records,
                                            bool own_literal_readers) const {
  // Nodes are numbered as the walk meets them, breadth first, so each node's dependents are
  // listed when it is reached and the walk needs no set of visited cells.
  if (walk_marks_.size() < records_.size()) walk_marks_.resize(records_.size());
  if (++walk_ == 0) {
    std::fill(walk_marks_.begin(), walk_marks_.end(), WalkMark{});
    walk_ = 1;
  }
  NodeGraph graph;
  std::vector<std::uint32_t> met;  // formula record of each node
  auto node_of = [&](std::uint32_t formula) {
    WalkMark& mark = walk_marks_[formula];
    if (mark.walk != walk_) {
      mark = WalkMark{walk_, static_cast<std::uint32_t>(graph.keys.size())};
      graph.keys.push_back(records_[formula].key);
      met.push_back(formula);
    }
    return mark.node;
  };
  // A block write lists many cells: each is looked up once in each table, or found by a walk of
  // the table, unless the write hands its record over (and the record still holds the cell).
  std::vector<std::uint32_t> values;  // the listed cells holding no formula
  {
    std::vector<std::uint32_t> formula_of;
    if (records.empty()) {
      formula_of = find_each(
          cells.size(), [&](std::size_t i) { return cells[i]; }, false);
    } else {
      std::vector<std::uint32_t> unknown;  // the listed cells whose record is to be found
      formula_of.assign(cells.size(), kNoNode);
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint32_t record = i < records.size() ? records[i] : kNoRecord;
        if (record != kNoRecord && record < records_.size() &&
            records_[record].key == pack_cell(cells[i])) {
          formula_of[i] = record;
        } else {
          unknown.push_back(static_cast<std::uint32_t>(i));
        }
      }
      const std::vector<std::uint32_t> found = find_each(
          unknown.size(), [&](std::size_t k) { return cells[unknown[k]]; }, false);
      for (std::size_t k = 0; k < unknown.size(); ++k)
        formula_of[unknown[k]] = found[k];
    }
    // Room for every cell either way: a block of a million grown by doubling is copied often.
    graph.keys.reserve(cells.size());
    met.reserve(cells.size());
    values.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (formula_of[i] != kNoNode) {
        node_of(formula_of[i]);
      } else {
        values.push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  const std::size_t listed_formulas = graph.keys.size();
  // Every formula is listed (a bulk load): the set is closed already.
  if (graph.keys.size() < formulas_.size()) {
    const std::vector<std::uint32_t> node_of_value =
        find_each(values.size(), [&](std::size_t k) { return cells[values[k]]; }, true);
    // Room for the readers the cells list themselves: one cell read by a million copies would
    // grow the lists by doubling, copied at every step.
    std::size_t readers = graph.keys.size();
    for (const std::uint32_t node : node_of_value) {
      if (node != kNoNode) readers += cell_nodes_[node].deps.size();
    }
    graph.keys.reserve(readers);
    met.reserve(readers);
    // A cell read by very many formulas has them numbered in parts on the pool, when the walk
    // would number them as they stand: none met yet, and each once (the list ascends).
    const auto number_in_parts = [&](const Dependents& deps) {
      constexpr std::uint32_t kPartReaders = 1u << 14;
      const std::uint32_t count = deps.size();
      if (count < 2 * kPartReaders) return false;
      const DepEntry* entries = deps.begin();
      const std::size_t parts = (count + kPartReaders - 1) / kPartReaders;
      const auto each_part = [&](const auto& visit) {
        platform::shared_worker_pool().run(parts, [&](std::size_t part) {
          const auto first = static_cast<std::uint32_t>(part * kPartReaders);
          visit(part, first, std::min(count, first + kPartReaders));
        });
      };
      std::vector<std::uint8_t> fits(parts, 0);
      each_part([&](std::size_t part, std::uint32_t first, std::uint32_t last) {
        bool fit = true;
        for (std::uint32_t i = first; i < last && fit; ++i) {
          fit = walk_marks_[entries[i].formula].walk != walk_ &&
                (i == 0 || entries[i - 1].formula < entries[i].formula);
        }
        fits[part] = fit;
      });
      if (std::find(fits.begin(), fits.end(), 0) != fits.end()) return false;
      const std::size_t base = graph.keys.size();
      graph.keys.resize(base + count);
      met.resize(base + count);
      each_part([&](std::size_t, std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t i = first; i < last; ++i) {
          const std::uint32_t formula = entries[i].formula;
          walk_marks_[formula] = WalkMark{walk_, static_cast<std::uint32_t>(base + i)};
          graph.keys[base + i] = records_[formula].key;
          met[base + i] = formula;
        }
      });
      return true;
    };
    for (std::size_t k = 0; k < values.size(); ++k) {
      const std::uint32_t node = node_of_value[k];
      const Dependents* own = node != kNoNode ? &cell_nodes_[node].deps : nullptr;
      // Numbered, the cell's own readers are left out of the walk over the rest of them.
      if (own && number_in_parts(*own)) own = nullptr;
      for_each_dependent(pack_cell(cells[values[k]]), own, node_of);
    }
    // A literal has no spill of its own to follow: its readers are the cell and area entries.
    // Many areas of one sheet, each smaller than its cell table, have their cells matched
    // together, as the listed cells are.
    const auto take = [&](const Dependents& deps) {
      for (const DepEntry& dep : deps)
        node_of(dep.formula);
    };
    std::vector<CellRef> area_cells;
    if (!literal_areas.empty() && !own_literal_readers) {
      const SheetIndex* index = index_of(literal_areas.front().sheet);
      constexpr std::uint64_t kMatchedTogether = std::uint64_t{1} << 21;
      std::uint64_t count = 0;
      for (const SheetRect& area : literal_areas) {
        const bool together = index && area.sheet == literal_areas.front().sheet &&
                              area_cell_count(area) <= index->cells.size();
        count = together ? count + area_cell_count(area) : kMatchedTogether + 1;
        if (count > kMatchedTogether) break;
      }
      if (count <= kMatchedTogether) {
        area_cells.reserve(count);
        for (const SheetRect& area : literal_areas) {
          for (std::uint32_t col = area.c0; col <= area.c1; ++col) {
            for (std::uint32_t row = area.r0; row <= area.r1; ++row)
              area_cells.push_back({area.sheet, row, col});
          }
        }
        const std::vector<std::uint32_t> nodes =
            find_each(area_cells.size(), [&](std::size_t k) { return area_cells[k]; }, true);
        for (std::uint32_t node : nodes) {
          if (node != kNoNode) take(cell_nodes_[node].deps);
        }
      }
    }
    for (const SheetRect& area : literal_areas) {
      const SheetIndex* index = index_of(area.sheet);
      if (!index) continue;
      if (area_cells.empty() && !own_literal_readers) for_each_read_cell(index, area, take, true);
      for_each_area_intersecting(*index, area, [&](const RangeNode& node) { take(node.deps); });
    }
  }
  // Most formulas met have a reader or so; the lists grow from there if not.
  graph.offsets.reserve(graph.keys.size() + 1);
  graph.targets.reserve(graph.keys.size());
  graph.offsets.push_back(0);
  // While every dependent lies after its precedent in key order, the smallest cell left is
  // always ready: the order is the cells ascending, found with no ranking.
  bool ascending = true;
  // A part lists the readers of its nodes while every one is met already, so that the numbering
  // stays what one walk gives; the walk goes on alone from the first part meeting a new one.
  // Answers how many nodes have their readers listed.
  const auto list_met_readers = [&] {
    constexpr std::uint32_t kPartNodes = 1u << 14;
    const auto known = static_cast<std::uint32_t>(graph.keys.size());
    if (known < 2 * kPartNodes) return std::uint32_t{0};
    struct Part {
      std::vector<std::uint32_t> ends;  // past each node's readers in `targets`
      std::vector<std::uint32_t> targets;
      bool whole = true;
      bool ascending = true;
    };
    std::vector<Part> parts((known + kPartNodes - 1) / kPartNodes);
    platform::shared_worker_pool().run(parts.size(), [&](std::size_t at) {
      Part& part = parts[at];
      const auto first = static_cast<std::uint32_t>(at * kPartNodes);
      const std::uint32_t last = std::min(known, first + kPartNodes);
      part.ends.reserve(last - first);
      part.targets.reserve(last - first);
      for (std::uint32_t node = first; node < last && part.whole; ++node) {
        const std::uint64_t key = graph.keys[node];
        for_each_dependent(key, &records_[met[node]].deps, [&](std::uint32_t formula) {
          const WalkMark& mark = walk_marks_[formula];
          if (mark.walk != walk_) {
            part.whole = false;
            return;
          }
          part.ascending = part.ascending && graph.keys[mark.node] > key;
          part.targets.push_back(mark.node);
        });
        part.ends.push_back(static_cast<std::uint32_t>(part.targets.size()));
      }
    });
    std::uint32_t listed = 0;
    for (Part& part : parts) {
      if (!part.whole) break;
      const auto base = static_cast<std::uint32_t>(graph.targets.size());
      graph.targets.insert(graph.targets.end(), part.targets.begin(), part.targets.end());
      release(part.targets);
      for (const std::uint32_t end : part.ends)
        graph.offsets.push_back(base + end);
      listed += static_cast<std::uint32_t>(part.ends.size());
      ascending = ascending && part.ascending;
    }
    return listed;
  };
  const std::uint32_t listed = list_met_readers();
  for (std::uint32_t node = listed; node < graph.keys.size(); ++node) {
    const std::uint64_t key = graph.keys[node];
    for_each_dependent(key, &records_[met[node]].deps, [&](std::uint32_t formula) {
      const std::uint32_t target = node_of(formula);
      ascending = ascending && graph.keys[target] > key;
      graph.targets.push_back(target);
    });
    graph.offsets.push_back(static_cast<std::uint32_t>(graph.targets.size()));
  }
  const bool as_listed = listed_order && graph.keys.size() == listed_formulas;
  if (by_runs && !as_listed && spill_areas_.empty()) {
    if (std::optional<RecalcOrder> runs = order_by_runs(graph, met)) return std::move(*runs);
  }
  if (ascending && !as_listed) {
    release(graph.offsets);
    release(graph.targets);
    return ascending_order(graph.keys, met);
  }
  // Listed formulas reading none of one another go in parts, as whole runs of them would.
  const bool free = as_listed && by_runs && spill_areas_.empty() && graph.targets.empty();
  RecalcOrder result = order_node_graph(
      std::move(graph), false, std::move(met),
      [&](std::uint32_t record) { return records_[record].key; }, as_listed);
  if (free && result.order.size() >= kShortestFreeStretch)
    result.free_stretches.push_back({0, static_cast<std::uint32_t>(result.order.size())});
  return result;
}

std::optional<RecalcOrder> DependencyGraph::block_order(std::vector<CellRef>& cells,
                                                        std::span<const SheetRect> literal_areas,
                                                        std::span<const std::uint32_t> records,
                                                        bool own_literal_readers) const {
  const std::size_t count = cells.size();
  if (count == 0 || records.size() != count || count > kNoRecord || !spill_areas_.empty() ||
      (!literal_areas.empty() && !own_literal_readers)) {
    return std::nullopt;
  }
  const SheetId sheet = cells.front().sheet;
  // The rectangle of the cells and areas, which no area read may meet.
  SheetRect bound{sheet, cells.front().row, cells.front().col, cells.front().row, cells.back().col};
  for (const SheetRect& area : literal_areas) {
    if (area.sheet != sheet) return std::nullopt;
    bound.r0 = std::min(bound.r0, area.r0);
    bound.c0 = std::min(bound.c0, area.c0);
    bound.r1 = std::max(bound.r1, area.r1);
    bound.c1 = std::max(bound.c1, area.c1);
  }
  // The records, just written by the link, are read in parts: a block of a million is far
  // out of the cache.
  constexpr std::size_t kPartCells = std::size_t{1} << 16;
  struct Part {
    std::uint32_t r0 = ~std::uint32_t{0};
    std::uint32_t r1 = 0;
    bool fits = true;
  };
  std::vector<Part> parts((count + kPartCells - 1) / kPartCells);
  platform::shared_worker_pool().run(parts.size(), [&](std::size_t at) {
    Part& part = parts[at];
    const std::size_t last = std::min(count, (at + 1) * kPartCells);
    for (std::size_t i = at * kPartCells; i < last && part.fits; ++i) {
      const CellRef& cell = cells[i];
      const std::uint32_t record = records[i];
      part.fits =
          cell.sheet == sheet &&
          (i == 0 || std::tie(cells[i - 1].col, cells[i - 1].row) < std::tie(cell.col, cell.row)) &&
          record < records_.size() && records_[record].key == pack_cell(cell) &&
          records_[record].deps.empty();
      part.r0 = std::min(part.r0, cell.row);
      part.r1 = std::max(part.r1, cell.row);
    }
  });
  for (const Part& part : parts) {
    if (!part.fits) return std::nullopt;
    bound.r0 = std::min(bound.r0, part.r0);
    bound.r1 = std::max(bound.r1, part.r1);
  }
  if (const SheetIndex* index = index_of(sheet)) {
    bool read = false;
    for_each_area_intersecting(*index, bound,
                               [&](const RangeNode& node) { read = read || !node.deps.empty(); });
    if (read) return std::nullopt;
  }
  RecalcOrder result;
  result.records.assign(records.begin(), records.end());
  result.order = std::move(cells);
  if (count >= kShortestFreeStretch)
    result.free_stretches.push_back({0, static_cast<std::uint32_t>(count)});
  return result;
}

std::optional<SheetRect> DependencyGraph::read_cells_bound(SheetId sheet) const {
  const SheetIndex* index = index_of(sheet);
  if (!index || index->cells.empty()) return std::nullopt;
  SheetRect bound = index->read_bound;
  bound.sheet = sheet;
  return bound;
}

RecalcOrder DependencyGraph::order_all_formulas() const {
  struct Entry {
    std::uint64_t key;
    std::uint32_t record;
  };
  std::vector<Entry> entries;
  entries.reserve(formulas_.size());
  formulas_.for_each([&](std::uint64_t, std::uint32_t record) {
    entries.push_back({records_[record].key, record});
  });
  sort_by_key(entries, [](const Entry& entry) { return entry.key; });
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> records;
  keys.reserve(entries.size());
  records.reserve(entries.size());
  for (const Entry& entry : entries) {
    keys.push_back(entry.key);
    records.push_back(entry.record);
  }
  release(entries);
  // Each formula's readers sit in its record: no lookup of its cell.
  auto deps_of = [&](std::uint32_t i, std::vector<std::uint64_t>& out) {
    const FormulaRec& rec = records_[records[i]];
    for_each_dependent(rec.key, &rec.deps,
                       [&](std::uint32_t formula) { out.push_back(records_[formula].key); });
  };
  NodeGraph graph = build_node_graph(std::move(keys), deps_of);
  return order_node_graph(std::move(graph), true, std::move(records),
                          [&](std::uint32_t record) { return records_[record].key; });
}

std::optional<RecalcOrder> DependencyGraph::formulas_reading_backwards(bool by_columns) const {
  // A formula waits only for the formulas it reads; when all of them come before it, the
  // smallest formula left is always ready and the ordering takes the cells ascending. The last
  // cell of a precedent's area is its bottom right one by rows and by columns alike.
  if (!spill_areas_.empty()) return std::nullopt;
  const auto by_column = [](SheetId sheet, std::uint32_t row, std::uint32_t col) {
    return (std::uint64_t{sheet} << 34) | (std::uint64_t{col} << 20) | row;
  };
  struct Entry {
    std::uint64_t column_key;
    std::uint32_t record;
    // One past the lowest row of its own column whose formula it reads, 0 when it reads none.
    std::uint32_t reach;
  };
  // Entries one after another in one column.
  struct Run {
    std::uint64_t column;  // the column key's bits above the row
    std::uint32_t size;
    std::uint32_t first_row, last_row;
    bool ascending;
  };
  struct Part {
    std::vector<Entry> entries;
    std::vector<Run> runs;
    bool linked = true;
    bool rows_back = true;
    bool cols_back = false;

    void add(const Entry& entry) {
      entries.push_back(entry);
      const std::uint64_t column = entry.column_key >> 20;
      const auto row = static_cast<std::uint32_t>(entry.column_key & 0xFFFFF);
      if (runs.empty() || runs.back().column != column) {
        runs.push_back({column, 1, row, row, true});
        return;
      }
      Run& run = runs.back();
      ++run.size;
      run.ascending = run.ascending && run.last_row < row;
      run.last_row = row;
    }
  };
  // The records, just written by the link, are read in parts of fixed size.
  constexpr std::size_t kRecordsPerPart = std::size_t{1} << 14;
  // Their room is taken here, so that what the pool's threads allocate does not depend on how
  // the parts fall to them; a part meets more runs than this only where records were reused.
  constexpr std::size_t kRunsAhead = 64;
  std::vector<Part> parts((records_.size() + kRecordsPerPart - 1) / kRecordsPerPart);
  for (std::size_t at = 0; at < parts.size(); ++at) {
    parts[at].entries.reserve(std::min<std::size_t>(records_.size() - at * kRecordsPerPart, kRecordsPerPart));
    parts[at].runs.reserve(kRunsAhead);
  }
  platform::shared_worker_pool().run(parts.size(), [&](std::size_t at) {
    Part& part = parts[at];
    part.cols_back = by_columns;
    const auto last =
        static_cast<std::uint32_t>(std::min<std::size_t>(records_.size(), (at + 1) * kRecordsPerPart));
    for (auto id = static_cast<std::uint32_t>(at * kRecordsPerPart); id < last; ++id) {
      const FormulaRec& rec = records_[id];
      if (rec.key == FlatSet::kEmptyKey) continue;
      const CellRef own = unpack_cell(rec.key);
      const std::uint64_t own_by_column = by_column(own.sheet, own.row, own.col);
      std::uint32_t reach = 0;
      for (const PrecRec& prec : rec.precs) {
        part.linked = prec.node != kNoNode;
        if (!part.linked) return;
        SheetRect area;
        if (prec.kind == NodeKind::Range) {
          area = range_nodes_[prec.node].area;
        } else {
          const CellRef read = unpack_cell(prec.kind == NodeKind::Cell ? cell_nodes_[prec.node].key
                                                                       : records_[prec.node].key);
          area = SheetRect{read.sheet, read.row, read.col, read.row, read.col};
        }
        part.rows_back = part.rows_back && pack_cell(CellRef{area.sheet, area.r1, area.c1}) < rec.key;
        part.cols_back = part.cols_back && by_column(area.sheet, area.r1, area.c1) < own_by_column;
        if (!part.rows_back && !part.cols_back) return;
        // A cell node holds no formula: what reads it waits for none.
        if (prec.kind != NodeKind::Cell && area.sheet == own.sheet && area.c0 <= own.col &&
            own.col <= area.c1) {
          reach = std::max(reach, std::min(area.r1, own.row) + 1);
        }
      }
      part.add({own_by_column, id, reach});
    }
  });
  bool rows_back = true, cols_back = by_columns;
  std::size_t count = 0;
  for (const Part& part : parts) {
    if (!part.linked) return std::nullopt;
    rows_back = rows_back && part.rows_back;
    cols_back = cols_back && part.cols_back;
    count += part.entries.size();
  }
  if (!rows_back && !cols_back) return std::nullopt;
  // Records all freed leave no column to file them in: nothing below may index its tables.
  if (count == 0) return RecalcOrder{};
  if (!cols_back) {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> ids;
    keys.reserve(count);
    ids.reserve(count);
    for (Part& part : parts) {
      for (const Entry& entry : part.entries) {
        keys.push_back(records_[entry.record].key);
        ids.push_back(entry.record);
      }
      release(part.entries);
    }
    return ascending_order(keys, ids);
  }
  // Down each column in turn. Each part's runs are filed at its own offsets in their columns:
  // records are entered a column of a block at a time, so each column's rows come ascending,
  // unless records freed earlier were taken again; then the entries are sorted whole first.
  std::vector<std::uint64_t> columns;
  for (const Part& part : parts) {
    for (const Run& run : part.runs)
      columns.push_back(run.column);
  }
  sort_unique_keys(columns);
  const auto column_of = [&](const Run& run) {
    return static_cast<std::size_t>(std::lower_bound(columns.begin(), columns.end(), run.column) -
                                    columns.begin());
  };
  std::vector<std::int64_t> last_rows(columns.size(), -1);
  bool ascending = true;
  for (const Part& part : parts) {
    for (const Run& run : part.runs) {
      std::int64_t& last_row = last_rows[column_of(run)];
      ascending = ascending && run.ascending && last_row < run.first_row;
      last_row = run.last_row;
    }
  }
  if (!ascending) {
    Part whole;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (Part& part : parts) {
      entries.insert(entries.end(), part.entries.begin(), part.entries.end());
      release(part.entries);
    }
    sort_by_key(entries, [](const Entry& entry) { return entry.column_key; });
    whole.entries.reserve(count);
    for (const Entry& entry : entries)
      whole.add(entry);
    parts.assign(1, std::move(whole));
  }
  std::vector<std::size_t> offsets(parts.size() * columns.size(), 0);  // [part * columns + column]
  for (std::size_t at = 0; at < parts.size(); ++at) {
    for (const Run& run : parts[at].runs)
      offsets[at * columns.size() + column_of(run)] += run.size;
  }
  std::vector<std::size_t> column_starts(columns.size() + 1, 0);
  for (std::size_t column = 0; column < columns.size(); ++column) {
    std::size_t next = column_starts[column];
    for (std::size_t at = 0; at < parts.size(); ++at)
      next += std::exchange(offsets[at * columns.size() + column], next);
    column_starts[column + 1] = next;
  }
  RecalcOrder result;
  result.order.resize(count);
  result.records.resize(count);
  std::vector<std::uint32_t> reach(count);
  platform::shared_worker_pool().run(parts.size(), [&](std::size_t at) {
    std::size_t* next = &offsets[at * columns.size()];
    const Entry* entry = parts[at].entries.data();
    for (const Run& run : parts[at].runs) {
      std::size_t& place = next[column_of(run)];
      for (const Entry* end = entry + run.size; entry != end; ++entry, ++place) {
        result.order[place] = CellRef{static_cast<SheetId>(entry->column_key >> 34),
                                      static_cast<std::uint32_t>(entry->column_key & 0xFFFFF),
                                      static_cast<std::uint32_t>((entry->column_key >> 20) & 0x3FFF)};
        result.records[place] = entry->record;
        reach[place] = entry->reach;
      }
    }
  });
  release(parts);
  // A stretch of a column whose formulas read none of its own goes in parts on the pool.
  RecalcOrder::Stretch stretch;
  const auto close = [&] {
    if (stretch.end - stretch.begin >= kShortestFreeStretch) result.free_stretches.push_back(stretch);
  };
  for (std::size_t column = 0; column < columns.size(); ++column) {
    const auto first = static_cast<std::uint32_t>(column_starts[column]);
    const auto end = static_cast<std::uint32_t>(column_starts[column + 1]);
    stretch = {first, first};
    for (std::uint32_t place = first; place < end; ++place) {
      if (reach[place] > result.order[stretch.begin].row) {
        close();
        stretch.begin = place;
      }
      stretch.end = place + 1;
    }
    close();
  }
  return result;
}

}  // namespace norva::formula
