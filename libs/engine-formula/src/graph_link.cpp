// Many formulas linked into the dependency graph in one call: a block of copies reading their
// neighbours goes in one pass over tables sized for it once, with no record of its own to undo.

#include <algorithm>
#include <array>
#include <optional>

#include "graph_shared.hpp"
#include "norva/engine_formula/graph.hpp"

namespace norva::formula {

namespace {

constexpr std::uint64_t kNoRead = FlatSet::kEmptyKey;

}  // namespace

DependencyGraph::CellReads DependencyGraph::cell_reads(std::span<const Precedent> precedents) {
  CellReads read{{kNoRead, kNoRead}, false};
  const CellReads apart{{kNoRead, kNoRead}, true};
  std::size_t count = 0;
  for (const Precedent& precedent : precedents) {
    if (precedent.kind != Precedent::Kind::Cell) return apart;
    const std::uint64_t key = pack_cell({precedent.area.sheet, precedent.area.r0, precedent.area.c0});
    if (std::find(read.cells, read.cells + count, key) != read.cells + count) continue;
    if (count == 2) return apart;
    read.cells[count++] = key;
  }
  return read;
}

std::vector<std::uint32_t> DependencyGraph::link_formulas(std::span<const CellRef> cells,
                                                          std::span<const std::uint32_t> tags,
                                                          std::span<const CellReads> reads,
                                                          const PrecedentsOf& precedents_of) {
  std::vector<std::uint32_t> records(cells.size());
  const auto one_by_one = [&](std::size_t i) {
    // A formula of cells alone links as the list of its distinct cells.
    Precedent read_cells[2];
    std::span<const Precedent> precedents = read_cells;
    if (reads[i].apart) {
      precedents = precedents_of(i);
    } else {
      std::size_t count = 0;
      for (std::uint64_t key : reads[i].cells) {
        if (key == kNoRead) break;
        const CellRef read = unpack_cell(key);
        read_cells[count++] = Precedent::cell(read.sheet, read.row, read.col);
      }
      precedents = precedents.first(count);
    }
    link_precedents(cells[i], precedents, tags.empty() ? kNoTag : tags[i]);
    records[i] = *formulas_.find(formula_slot(cells[i]));
  };
  // Below this many, the pass would cost more than it spares.
  constexpr std::size_t kTogether = 64;
  std::vector<std::uint32_t> together, apart;
  if (cells.size() >= kTogether) {
    together.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
      (reads[i].apart ? apart : together).push_back(static_cast<std::uint32_t>(i));
  }
  if (together.size() < kTogether || !link_together(cells, tags, together, reads, records)) {
    for (std::size_t i = 0; i < cells.size(); ++i)
      one_by_one(i);
    return records;
  }
  for (std::uint32_t i : apart)
    one_by_one(i);
  return records;
}

bool DependencyGraph::link_together(std::span<const CellRef> cells,
                                    std::span<const std::uint32_t> tags,
                                    std::span<const std::uint32_t> together,
                                    std::span<const CellReads> reads,
                                    std::span<std::uint32_t> records) {
  const std::size_t count = together.size();
  // The sheets read, with how many reads each: their cell tables get room for a node per read.
  std::size_t cell_reads = 0;
  std::vector<std::pair<SheetId, std::size_t>> sheets_read;
  for (std::uint32_t i : together) {
    for (std::uint64_t key : reads[i].cells) {
      if (key == kNoRead) break;
      ++cell_reads;
      const SheetId sheet = unpack_cell(key).sheet;
      auto at = std::ranges::find(sheets_read, sheet, &std::pair<SheetId, std::size_t>::first);
      if (at == sheets_read.end()) at = sheets_read.insert(sheets_read.end(), {sheet, 0});
      ++at->second;
    }
  }
  // The rectangle of the formulas, when they stand on one sheet.
  SheetRect own = kNoBound;
  own.sheet = cells[together.front()].sheet;
  bool one_sheet = true;
  for (std::uint32_t i : together) {
    const CellRef& cell = cells[i];
    one_sheet = one_sheet && cell.sheet == own.sheet;
    grow_bound(own, cell_rect(cell));
  }
  const std::uint64_t height = std::uint64_t{own.r1} - own.r0 + 1;
  const std::uint64_t rect = height * (std::uint64_t{own.c1} - own.c0 + 1);
  // Where each formula comes in the pass, by its place in the rectangle (kNoNode where none
  // stands), when they fill enough of it: a block of copies mostly reads its own cells beside and
  // above, and a read of one linked earlier in the pass then takes its record with no look-up.
  constexpr std::uint64_t kRectPerFormula = 4;
  std::vector<std::uint32_t> pass_at;
  const auto place = [&](const CellRef& cell) {
    return (cell.col - own.c0) * height + (cell.row - own.r0);
  };
  // Everything the pass takes room in is grown first: the tables cannot rehash during it, nor the
  // record and node blocks grow, nor the free lists, which keep room for every item.
  std::vector<SheetId> made_indexes;
  // Formula cells whose readers move from a cell node into their record: the nodes leave once
  // the pass is through, as they are what taking it back returns the readers to.
  struct MovedReaders {
    SheetId sheet;
    std::uint64_t position;
    std::uint32_t node;
  };
  std::vector<MovedReaders> moved;
  const auto drop_empty_indexes = [&](std::span<const SheetId> sheets) noexcept {
    for (SheetId sheet : sheets) {
      if (const SheetIndex* index = index_of(sheet); index && index->empty())
        sheet_indexes_[sheet].reset();
    }
  };
  try {
    formulas_.reserve(formulas_.size() + count);
    records_.reserve(std::size_t{records_.size()} + count);
    free_records_.reserve(std::max(free_records_.capacity(), records_.capacity()));
    cell_nodes_.reserve(std::size_t{cell_nodes_.size()} + cell_reads);
    free_cell_nodes_.reserve(std::max(free_cell_nodes_.capacity(), cell_nodes_.capacity()));
    made_indexes.reserve(sheets_read.size());
    for (const auto& [sheet, sheet_reads] : sheets_read) {
      if (!index_of(sheet)) made_indexes.push_back(sheet);
      SheetIndex& index = index_for(sheet);
      index.cells.reserve(index.cells.size() + sheet_reads);
    }
    // A bound that holds more than its formulas is only a look-up more: it can grow ahead.
    if (one_sheet) {
      bound_formulas(own.sheet, own);
    } else {
      for (std::uint32_t i : together)
        bound_formulas(cells[i].sheet, cell_rect(cells[i]));
    }
    if (one_sheet && rect <= kRectPerFormula * count) pass_at.assign(rect, kNoNode);
  } catch (...) {
    drop_empty_indexes(made_indexes);
    throw;
  }
  for (std::size_t t = 0; t < count && !pass_at.empty(); ++t)
    pass_at[place(cells[together[t]])] = static_cast<std::uint32_t>(t);
  // The place in the pass of the formula the t-th reads at `key`, when it is linked before it;
  // kNoNode otherwise (a formula listed twice is met at its last place, and the pass stops there).
  const auto linked_before = [&](std::uint64_t key, std::size_t t) {
    const CellRef read = unpack_cell(key);
    if (pass_at.empty() || read.sheet != own.sheet || !bound_holds(own, read.row, read.col))
      return kNoNode;
    const std::uint32_t at = pass_at[place(read)];
    return at < t ? at : kNoNode;
  };
  const auto readers_kept = [&](const SheetIndex* index, const CellRef& cell) {
    return index && bound_holds(index->read_bound, cell.row, cell.col);
  };

  // The keys of a formula cell and of its reads in the formula table and in its sheet's cell
  // table, found as their slots are loaded some formulas ahead of its link, as the tables hold a
  // block's cells far apart; kept until the link. A read beside its formula (a key apart in the
  // lowest bit) shares its pair of slots, loaded already. Only the slots the link will look at
  // are loaded: not the cell's readers where its sheet reads no cell near, nor a read of a
  // formula linked before in the pass, nor the formula table where a read can be no formula.
  struct Keys {
    std::uint64_t slot = kNoRead, position = kNoRead;
  };
  constexpr std::size_t kAhead = 16, kKept = 32;
  std::array<Keys, 3 * kKept> kept_keys;
  const auto keys_of = [&](std::size_t t) { return &kept_keys[3 * (t % kKept)]; };
  const auto prefetch = [&](std::size_t t) {
    Keys* keys = keys_of(t);
    const CellRef& cell = cells[together[t]];
    keys[0] = {formula_slot(cell), cell_slot(cell)};
    formulas_.prefetch(keys[0].slot);
    const SheetIndex* index = index_of(cell.sheet);
    const bool readers_loaded = readers_kept(index, cell);
    if (readers_loaded) index->cells.prefetch(keys[0].position);
    const std::uint64_t* read_keys = reads[together[t]].cells;
    for (std::size_t j = 0; j < 2 && read_keys[j] != kNoRead; ++j) {
      if (linked_before(read_keys[j], t) != kNoNode) continue;
      const CellRef read = unpack_cell(read_keys[j]);
      keys[1 + j] = {formula_slot(read), cell_slot(read)};
      if (may_be_formula(read) && (keys[1 + j].slot ^ keys[0].slot) > 1)
        formulas_.prefetch(keys[1 + j].slot);
      if (!readers_loaded || (keys[1 + j].position ^ keys[0].position) > 1 ||
          read.sheet != cell.sheet)
        index_of(read.sheet)->cells.prefetch(keys[1 + j].position);
    }
  };
  for (std::size_t ahead = 0; ahead < std::min(kAhead, count); ++ahead)
    prefetch(ahead);
  std::size_t t = 0;
  try {
    for (; t < count; ++t) {
      if (t + kAhead < count) prefetch(t + kAhead);
      const Keys* keys = keys_of(t);
      const std::uint32_t i = together[t];
      const CellRef& cell = cells[i];
      auto [entry, fresh] = formulas_.try_emplace(keys[0].slot);
      if (!fresh) {
        unlink_together(cells, together, reads, t);
        drop_empty_indexes(made_indexes);
        return false;
      }
      const std::uint32_t id = take_slot(records_, free_records_);
      *entry = id;
      records[i] = id;
      FormulaRec& record = records_[id];
      record.key = pack_cell(cell);
      record.tag = tags.empty() ? kNoTag : tags[i];
      if (SheetIndex* index = index_of(cell.sheet); readers_kept(index, cell)) {
        const std::uint64_t position = keys[0].position;
        if (const std::uint32_t* node = index->cells.find(position)) {
          moved.push_back({cell.sheet, position, *node});
          move_readers(cell_nodes_[*node].deps, record.deps, id, NodeKind::Formula);
        }
      }
      for (std::size_t j = 0; j < 2; ++j) {
        const std::uint64_t key = reads[i].cells[j];
        if (key == kNoRead) break;
        const CellRef read = unpack_cell(key);
        std::uint32_t node;
        NodeKind kind;
        Dependents* deps;
        const std::uint32_t earlier = linked_before(key, t);
        const std::uint32_t* formula = nullptr;
        if (earlier != kNoNode) {
          formula = &records[together[earlier]];
        } else if (may_be_formula(read)) {
          formula = formulas_.find(keys[1 + j].slot);
        }
        if (formula) {
          node = *formula;
          kind = NodeKind::Formula;
          deps = &records_[node].deps;
        } else {
          SheetIndex& index = *index_of(read.sheet);
          auto [found, made] = index.cells.try_emplace(keys[1 + j].position);
          if (made) {
            *found = new_cell_node(key);
            index.bound_read(read);
          }
          node = *found;
          kind = NodeKind::Cell;
          deps = &cell_nodes_[node].deps;
        }
        // Only a list of readers already there can grow out of memory here, so a node made for
        // the read is never left unread.
        deps->push_back(DepEntry{id, static_cast<std::uint32_t>(j)});
        PrecRec prec{};
        prec.node = node;
        prec.pos = deps->size() - 1;
        prec.kind = kind;
        records_[id].precs.push_back(prec);
      }
    }
  } catch (...) {
    unlink_together(cells, together, reads, t + 1);
    drop_empty_indexes(made_indexes);
    throw;
  }
  for (const MovedReaders& readers : moved) {
    index_of(readers.sheet)->cells.erase(readers.position);
    free_cell_nodes_.push_back(readers.node);
  }
  for (const MovedReaders& readers : moved)
    drop_empty_indexes(std::span(&readers.sheet, 1));
  drop_empty_indexes(made_indexes);
  return true;
}

void DependencyGraph::unlink_together(std::span<const CellRef> cells,
                                      std::span<const std::uint32_t> together,
                                      std::span<const CellReads> reads,
                                      std::size_t linked) noexcept {
  // Latest first, each list of readers losing its last entry: the pass added them in this order.
  for (std::size_t t = linked; t-- > 0;) {
    const CellRef& cell = cells[together[t]];
    const std::uint64_t slot = formula_slot(cell);
    const std::uint32_t id = *formulas_.find(slot);
    FormulaRec& record = records_[id];
    for (std::uint32_t j = record.precs.size(); j-- > 0;) {
      const PrecRec prec = record.precs[j];
      Dependents& deps = prec.kind == NodeKind::Formula ? records_[prec.node].deps
                                                        : cell_nodes_[prec.node].deps;
      deps.pop_back();
      // A read cell's node with no reader left was made by the pass.
      if (prec.kind == NodeKind::Cell && deps.empty()) {
        const CellRef read = unpack_cell(reads[together[t]].cells[j]);
        index_of(read.sheet)->cells.erase(cell_slot(read));
        free_cell_nodes_.push_back(prec.node);
      }
    }
    record.precs.clear();
    // Readers from before go back to the cell's node, which the pass kept.
    if (!record.deps.empty()) {
      const std::uint32_t node = *index_of(cell.sheet)->cells.find(cell_slot(cell));
      move_readers(record.deps, cell_nodes_[node].deps, node, NodeKind::Cell);
    }
    formulas_.erase(slot);
    record.key = FlatSet::kEmptyKey;
    record.tag = kNoTag;
    free_records_.push_back(id);
  }
}

}  // namespace norva::formula
