/*
 * Keeps cf rules and validations matched to their cells when blocks are pasted or moved and when
 * lines are sorted. Formula texts are written for one cell, the anchor of the rule's rectangles,
 * so reanchor_rule replaces the rectangles and offsets the formulas together. Paste and move copy
 * the rules meeting the source before clearing blocks, then translate the copies and give them to
 * paste_rule, which merges equal rules. Sorting rebuilds rectangles from the line moves and
 * rewrites a rule only when they come out different. Copied cf rules carry the id of their origin,
 * so those lists are renumbered afterwards.
 */
#include "norva/model_sheet/rule_ranges.hpp"

#include <algorithm>
#include <map>
#include <queue>
#include <set>
#include <tuple>
#include <type_traits>

#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

namespace {

std::vector<std::string*> formulas_of(CfRule& rule) {
  return rule.formula_refs();
}
// The pointers lead into the rule itself, so they must be taken from the very object being
// rewritten, before it is moved from.
std::vector<std::string*> formulas_of(DataValidation& rule) {
  return rule_formula_list(rule.kind);
}

// Both ends are inclusive: with common columns, rows 0-3 and 3-5 overlap, rows 0-3 and 4-5 do not.
bool overlaps(const CellRect& a, const CellRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

bool inside(const CellRect& inner, const CellRect& outer) {
  return outer.r0 <= inner.r0 && inner.r1 <= outer.r1 && outer.c0 <= inner.c0 &&
         inner.c1 <= outer.c1;
}

CellRect bounding_box(const CellRect& a, const CellRect& b) {
  return {std::min(a.r0, b.r0), std::min(a.c0, b.c0), std::max(a.r1, b.r1), std::max(a.c1, b.c1)};
}

// Lets the column case of a sort run through the code written for rows; applying it twice gives
// the rectangle back.
CellRect transposed(const CellRect& r) {
  return {r.c0, r.r0, r.c1, r.r1};
}

// Joins rectangles with equal rows (or, `rows_alike` false, equal columns) whose other spans
// overlap or touch; true when any joined.
bool join_aligned(std::vector<CellRect>& list, bool rows_alike) {
  auto key = [rows_alike](const CellRect& r) {
    return rows_alike ? std::tuple{r.r0, r.r1, r.c0, r.c1} : std::tuple{r.c0, r.c1, r.r0, r.r1};
  };
  // Sorting by the shared span first and the other start next puts joinable rectangles side by
  // side, so comparing with the last output alone is enough.
  std::ranges::sort(list, {}, key);
  std::vector<CellRect> out;
  out.reserve(list.size());
  bool joined = false;
  for (const CellRect& r : list) {
    if (!out.empty()) {
      CellRect& last = out.back();
      const bool same =
          rows_alike ? last.r0 == r.r0 && last.r1 == r.r1 : last.c0 == r.c0 && last.c1 == r.c1;
      // Widened to 64 bits so that `end + 1` cannot wrap. On equal rows, columns 0-2 and 3-5
      // touch, as 3 <= 2 + 1, and become 0-5; a start of 4 would leave a gap and keep them apart.
      const std::uint64_t end = rows_alike ? last.c1 : last.r1;
      const std::uint64_t start = rows_alike ? r.c0 : r.r0;
      if (same && start <= end + 1) {
        // The next rectangle may end before the last one does, so the farther end has to win. As
        // the other span is equal, the box takes in no cell that was uncovered.
        last = bounding_box(last, r);
        joined = true;
        continue;
      }
    }
    out.push_back(r);
  }
  list = std::move(out);
  return joined;
}

// Drops rectangles that lie inside another, sweeping down the rows with the rectangles still
// open at the current row, keyed by first column.
bool drop_contained(std::vector<CellRect>& list) {
  // Complementing the ends sorts them descending, so at one first row the taller comes first, and
  // at equal rows and first column the wider. A container thus precedes what it holds, and of two
  // identical rectangles the second is dropped.
  std::ranges::sort(list, {}, [](const CellRect& r) {
    return std::tuple{r.r0, std::uint32_t(~r.r1), r.c0, std::uint32_t(~r.c1)};
  });
  std::multimap<std::uint32_t, CellRect> open;  // by c0
  using Ends = std::pair<std::uint32_t, std::multimap<std::uint32_t, CellRect>::iterator>;
  auto later = [](const Ends& a, const Ends& b) { return a.first > b.first; };
  std::priority_queue<Ends, std::vector<Ends>, decltype(later)> closing(later);
  std::vector<CellRect> kept;
  kept.reserve(list.size());
  for (const CellRect& r : list) {
    // Strictly less, because a rectangle whose last row is r.r0 can still contain a one-row
    // rectangle there.
    while (!closing.empty() && closing.top().first < r.r0) {
      open.erase(closing.top().second);
      closing.pop();
    }
    bool contained = false;
    // A container cannot start to the right of what it holds, so the scan ends at the first key
    // past r.c0.
    for (auto it = open.begin(); it != open.end() && it->first <= r.c0; ++it) {
      if (inside(r, it->second)) {
        contained = true;
        break;
      }
    }
    // A contained rectangle is not opened: whatever fits in it also fits in its container, which
    // stays open at least as long.
    if (contained) continue;
    kept.push_back(r);
    // The queue holds multimap iterators, which stay valid while other entries are added and
    // erased.
    closing.push({r.r1, open.emplace(r.c0, r)});
  }
  const bool dropped = kept.size() != list.size();
  list = std::move(kept);
  return dropped;
}

}  // namespace

// Reduces the list without changing which cells it covers, and orders it by first column, then
// first row. The result can still overlap: rows 0-2 by columns 0-2 and rows 1-3 by columns 1-3
// share no full span, so both stay.
std::vector<CellRect> normalize_rule_ranges(std::vector<CellRect> ranges) {
  if (ranges.size() > 1) {
    // Each round only joins or drops, so the count falls until no rule applies.
    bool changed = true;
    // One pass can enable another. With single cells at rows 2 and 3 of column 0 beside rows 2-3
    // of column 1, the first row pass finds nothing, the column pass makes rows 2-3 of column 0,
    // and the second round joins the two columns.
    while (changed) {
      changed = join_aligned(ranges, true);
      // The call stands left of `||` so that it runs even when an earlier pass has already changed
      // something.
      changed = join_aligned(ranges, false) || changed;
      changed = drop_contained(ranges) || changed;
    }
  }
  std::ranges::stable_sort(ranges, {}, [](const CellRect& r) { return std::pair{r.c0, r.r0}; });
  return ranges;
}

// Cuts into at most four disjoint pieces: full-width strips above and below, then the sides
// between them. Rows 0-9 by columns 0-4 less rows 3-5 by columns 1-2 gives rows 0-2 and rows 6-9
// at full width, then rows 3-5 of column 0 and of columns 3-4. A cut covering all of `a` gives an
// empty list.
std::vector<CellRect> subtract_rect(const CellRect& a, const CellRect& cut) {
  if (!overlaps(a, cut)) return {a};
  const std::uint32_t top = std::max(a.r0, cut.r0), bottom = std::min(a.r1, cut.r1);
  const std::uint32_t left = std::max(a.c0, cut.c0), right = std::min(a.c1, cut.c1);
  std::vector<CellRect> out;
  if (a.r0 < top) out.push_back({a.r0, a.c0, top - 1, a.c1});
  if (bottom < a.r1) out.push_back({bottom + 1, a.c0, a.r1, a.c1});
  if (a.c0 < left) out.push_back({top, a.c0, bottom, left - 1});
  if (right < a.c1) out.push_back({top, right + 1, bottom, a.c1});
  return out;
}

// For a list that had ranges, an empty result means the cut covered them all; callers then drop
// the rule.
std::vector<CellRect> subtract_rect_from_list(const std::vector<CellRect>& list,
                                              const CellRect& cut) {
  std::vector<CellRect> out;
  for (const CellRect& r : list) {
    for (const CellRect& part : subtract_rect(r, cut))
      out.push_back(part);
  }
  return out;
}

// Gives the rule its new ranges and offsets the formulas by the step from old anchor to new, so a
// cell covered before and after keeps its own formula. An anchor going from row 4 to row 6 gives
// dr = 2. Without an old or a new range there is no anchor, and the call returns false with
// nothing changed.
bool reanchor_rule(std::vector<CellRect>& ranges, const std::vector<std::string*>& formulas,
                   const std::vector<CellRect>& new_ranges) {
  if (ranges.empty() || new_ranges.empty()) return false;
  const auto [old_row, old_col] = rule_anchor(ranges);
  const auto [new_row, new_col] = rule_anchor(new_ranges);
  const std::int64_t dr = std::int64_t{new_row} - old_row;
  const std::int64_t dc = std::int64_t{new_col} - old_col;
  if (dr != 0 || dc != 0) {
    for (std::string* text : formulas) {
      auto parsed = parse_formula_text(*text);
      // Text that does not parse stays as it is, yet the ranges are still replaced and the call
      // still returns true.
      if (!parsed) continue;
      *text = stored_formula_text(formula::offset_formula(*parsed, dr, dc));
    }
  }
  ranges = new_ranges;
  return true;
}

namespace {

// The formula pointers come from the copy, so the rewrite leaves the text of `rule` alone. Gives
// nullopt if either range list is empty.
template <class Rule>
std::optional<Rule> moved_copy(const Rule& rule, const std::vector<CellRect>& new_ranges) {
  Rule copy = rule;
  if (!reanchor_rule(copy.ranges, formulas_of(copy), new_ranges)) return std::nullopt;
  return copy;
}

bool same_rule(const DataValidation& a, const DataValidation& b) {
  return a == b;
}
// Id and priority are not compared, so rules that act alike can merge although they are numbered
// apart.
bool same_rule(const CfRule& a, const CfRule& b) {
  return a.stop_if_true == b.stop_if_true && a.ranges == b.ranges && a.kind == b.kind &&
         a.dxf == b.dxf;
}

// Folds `pasted` into a rule that says the same, or else adds it, and returns the index where it
// ended up. `preferred` is tried before the others, so a moved piece can rejoin the rule it was
// cut from even if an equal rule stands earlier.
template <class Rule>
std::size_t paste_rule(std::vector<Rule>& list, Rule pasted, std::optional<std::size_t> preferred,
                       bool insert, std::size_t position) {
  std::vector<std::size_t> candidates;
  if (preferred) candidates.push_back(*preferred);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != preferred) candidates.push_back(i);
  }
  for (std::size_t i : candidates) {
    if (i >= list.size()) continue;
    const Rule& existing = list[i];
    std::vector<CellRect> both = existing.ranges;
    both.insert(both.end(), pasted.ranges.begin(), pasted.ranges.end());
    const auto [t, u] = rule_anchor(both);
    // Formula texts compare meaningfully only when written for the same cell, so both rules are
    // brought to the common anchor as one-cell copies. That also makes their ranges equal, which
    // same_rule demands.
    const std::vector<CellRect> corner{{t, u, t, u}};
    auto mine = moved_copy(existing, corner);
    auto theirs = moved_copy(pasted, corner);
    if (!mine || !theirs || !same_rule(*mine, *theirs)) continue;
    // Built from the existing rule, so the result keeps that rule's id and place in the list, with
    // formulas moved from its old anchor to that of the joined ranges.
    if (auto merged = moved_copy(existing, normalize_rule_ranges(std::move(both)))) {
      list[i] = std::move(*merged);
      return i;
    }
  }
  // A position past the end falls through to appending; this can happen when clearing has made the
  // list shorter than an index noted earlier.
  if (insert && position <= list.size()) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(pasted));
    return position;
  }
  list.push_back(std::move(pasted));
  return list.size() - 1;
}

// Takes the block out of every rule of the list; rules left without a range go.
template <class Rule>
void clear_block(std::vector<Rule>& list, const CellRect& block) {
  std::vector<Rule> kept;
  kept.reserve(list.size());
  for (Rule& rule : list) {
    // Rules that miss the block pass through untouched, so their rectangles keep their split and
    // order.
    if (std::ranges::none_of(rule.ranges, [&](const CellRect& r) { return overlaps(r, block); })) {
      kept.push_back(std::move(rule));
      continue;
    }
    std::vector<CellRect> left = subtract_rect_from_list(rule.ranges, block);
    if (left.empty()) continue;
    reanchor_rule(rule.ranges, formulas_of(rule), left);
    kept.push_back(std::move(rule));
  }
  list = std::move(kept);
}

template <class Rule>
struct Collected {
  Rule rule;
  // Index in the list as it stood when collected, before a clear may have removed entries.
  std::size_t position;
};

// Copies of the rules meeting the block, restricted to it and re-anchored there.
template <class Rule>
std::vector<Collected<Rule>> collect_block(const std::vector<Rule>& list, const CellRect& block) {
  std::vector<Collected<Rule>> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::vector<CellRect> parts;
    for (const CellRect& r : list[i].ranges) {
      if (overlaps(r, block)) {
        // Clips the range to the block: rows 4-9 against a block of rows 2-5 leave rows 4-5.
        parts.push_back({std::max(r.r0, block.r0), std::max(r.c0, block.c0),
                         std::min(r.r1, block.r1), std::min(r.c1, block.c1)});
      }
    }
    if (parts.empty()) continue;
    if (auto copy = moved_copy(list[i], parts)) out.push_back({std::move(*copy), i});
  }
  return out;
}

// The copy's ranges moved by the offset, those leaving the grid dropped; none when none is left.
template <class Rule>
std::optional<Rule> translated(const Rule& rule, std::int64_t drow, std::int64_t dcol) {
  std::vector<CellRect> moved;
  for (const CellRect& r : rule.ranges) {
    // Signed sums let a negative offset fall below zero and be caught. A rectangle with one edge
    // off the grid is dropped whole, not clipped: rows 0-3 moved by -1 are gone, although three of
    // them would fit.
    const std::int64_t r0 = r.r0 + drow, r1 = r.r1 + drow, c0 = r.c0 + dcol, c1 = r.c1 + dcol;
    if (r0 < 0 || c0 < 0 || r1 > kLastRow || c1 > kLastCol) continue;
    moved.push_back({static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0),
                     static_cast<std::uint32_t>(r1), static_cast<std::uint32_t>(c1)});
  }
  return moved_copy(rule, moved);
}

CellRect block_of(const SheetRect& rect) {
  return {rect.r0, rect.c0, rect.r1, rect.c1};
}

}  // namespace

std::optional<DataValidation> moved_validation_copy(const DataValidation& rule,
                                                    const std::vector<CellRect>& new_ranges) {
  return moved_copy(rule, new_ranges);
}

std::optional<CfRule> moved_cf_rule_copy(const CfRule& rule,
                                         const std::vector<CellRect>& new_ranges) {
  return moved_copy(rule, new_ranges);
}

std::size_t paste_validations(std::vector<DataValidation>& list, DataValidation pasted,
                              std::optional<std::size_t> preferred, bool insert,
                              std::size_t position) {
  return paste_rule(list, std::move(pasted), preferred, insert, position);
}

std::size_t paste_cf_rules(std::vector<CfRule>& list, CfRule pasted,
                           std::optional<std::size_t> preferred, bool insert,
                           std::size_t position) {
  return paste_rule(list, std::move(pasted), preferred, insert, position);
}

// The first holder of an id keeps it, while later holders and rules with id 0 get new ones: of ids
// 5, 0, 5 only the first rule stays as it is. Priorities then follow list order from 1, so the
// list must already be in its final order.
void renumber_cf_rules(std::vector<CfRule>& rules) {
  std::uint32_t largest = 0;
  for (const CfRule& rule : rules)
    largest = std::max(largest, rule.id);
  std::set<std::uint32_t> seen;
  std::vector<CfRule*> fresh;
  for (CfRule& rule : rules) {
    if (rule.id == 0 || !seen.insert(rule.id).second) fresh.push_back(&rule);
  }
  // New ids wait until the ids in use are in `seen`, including those further down the list. The
  // pointers hold because `rules` is not resized in between.
  for (CfRule* rule : fresh) {
    rule->id = fresh_rule_id(largest, seen);
    largest = std::max(largest, rule->id);
    seen.insert(rule->id);
  }
  for (std::size_t i = 0; i < rules.size(); ++i)
    rules[i].priority = static_cast<std::uint32_t>(i + 1);
}

// `changed` is set to true on a hit and otherwise left alone, so the caller initializes it and can
// gather several calls in one flag.
void cut_validation_ranges(std::vector<DataValidation>& list, const std::vector<CellRect>& cut,
                           bool& changed) {
  std::vector<DataValidation> kept;
  for (DataValidation& rule : list) {
    bool gone = false;
    for (const CellRect& q : cut) {
      if (std::ranges::none_of(rule.ranges, [&](const CellRect& r) { return overlaps(r, q); })) {
        continue;
      }
      changed = true;
      std::vector<CellRect> left = subtract_rect_from_list(rule.ranges, q);
      if (left.empty()) {
        gone = true;
        break;
      }
      // Re-anchored after each cut, so the next one starts from ranges and formulas that agree.
      reanchor_rule(rule.ranges, formulas_of(rule), left);
    }
    if (!gone) kept.push_back(std::move(rule));
  }
  list = std::move(kept);
}

// Works on rows, with columns transposed on the way in and out; only cells on moved lines between
// `first` and `last` across them change place. Take rows 0-9 by columns 0-1 and swap rows 2 and 3
// in column 0: this leaves rows 0-1, rows 4-9, rows 2-3 of column 1 and two single cells, which
// normalizing joins into the one rectangle again.
std::vector<CellRect> permuted_rule_ranges(const std::vector<CellRect>& ranges, bool columns,
                                           std::uint32_t first, std::uint32_t last,
                                           const std::vector<LineMove>& moves) {
  // The ordered map yields the lines ascending, as the runs and binary searches below need. For a
  // repeated `from` the last entry wins.
  std::map<std::uint32_t, std::uint32_t> to;
  for (const LineMove& move : moves)
    to[move.from] = move.to;
  std::vector<std::uint32_t> lines;
  lines.reserve(to.size());
  for (const auto& entry : to)
    lines.push_back(entry.first);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // consecutive old lines
  for (std::uint32_t line : lines) {
    if (!runs.empty() && runs.back().second + 1 == line) {
      runs.back().second = line;
    } else {
      runs.push_back({line, line});
    }
  }
  std::vector<CellRect> rects;
  rects.reserve(ranges.size());
  for (const CellRect& r : ranges)
    rects.push_back(columns ? transposed(r) : r);

  // Each rectangle less every block at once, in the pieces the blocks taken one by one leave.
  std::vector<CellRect> out;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;  // (across, old line) on blocks
  for (const CellRect& a : rects) {
    const std::uint32_t left = std::max(a.c0, first), right = std::min(a.c1, last);
    // The first run that does not end above the rectangle; if it starts below the last row, no
    // moved line meets the rectangle.
    auto run = std::ranges::lower_bound(runs, a.r0, {}, [](const auto& run) { return run.second; });
    if (left > right || run == runs.end() || run->first > a.r1) {
      out.push_back(a);
      continue;
    }
    std::uint32_t from = a.r0;
    // For each run, the rows above it go out at full width, then the parts beside the moved span.
    // The block itself is left out here and comes back cell by cell.
    for (; run != runs.end() && run->first <= a.r1; ++run) {
      const std::uint32_t top = std::max(run->first, a.r0), bottom = std::min(run->second, a.r1);
      if (from < top) out.push_back({from, a.c0, top - 1, a.c1});
      if (a.c0 < left) out.push_back({top, a.c0, bottom, left - 1});
      if (right < a.c1) out.push_back({top, right + 1, bottom, a.c1});
      from = bottom + 1;
    }
    if (from <= a.r1) out.push_back({from, a.c0, a.r1, a.c1});
    auto line = std::ranges::lower_bound(lines, a.r0);
    for (; line != lines.end() && *line <= a.r1; ++line) {
      for (std::uint32_t x = left; x <= right; ++x)
        cells.push_back({x, *line});
    }
  }
  // Grouping by the position across is what the loop below relies on. It also brings together
  // repeats from overlapping rectangles, which are then removed.
  std::ranges::sort(cells);
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  std::vector<std::uint32_t> new_lines;
  for (std::size_t i = 0; i < cells.size();) {
    const std::uint32_t x = cells[i].first;
    new_lines.clear();
    // The lines in `cells` came from the keys of `to`, so this lookup finds its entry and inserts
    // none.
    for (; i < cells.size() && cells[i].first == x; ++i)
      new_lines.push_back(to[cells[i].second]);
    std::ranges::sort(new_lines);
    for (std::uint32_t line : new_lines)
      out.push_back({line, x, line, x});
  }
  std::vector<CellRect> normal = normalize_rule_ranges(std::move(out));
  if (columns) {
    for (CellRect& r : normal)
      r = transposed(r);
  }
  return normal;
}

namespace {

template <class Rule>
void permute_rules(std::vector<Rule>& rules, bool columns, std::uint32_t first, std::uint32_t last,
                   const std::vector<LineMove>& moves) {
  if (moves.empty() || rules.empty()) return;
  std::vector<std::uint32_t> old_lines;
  for (const LineMove& move : moves)
    old_lines.push_back(move.from);
  std::ranges::sort(old_lines);
  auto by_place = [](const CellRect& r) { return std::pair{r.r0, r.c0}; };
  for (Rule& rule : rules) {
    // A cheap test before the rebuild: some range must both reach into the span and hold a moved
    // line.
    const bool affected = std::ranges::any_of(rule.ranges, [&](const CellRect& range) {
      const CellRect r = columns ? transposed(range) : range;
      if (r.c1 < first || r.c0 > last) return false;
      auto line = std::ranges::lower_bound(old_lines, r.r0);
      return line != old_lines.end() && *line <= r.r1;
    });
    if (!affected) continue;
    std::vector<CellRect> moved = permuted_rule_ranges(rule.ranges, columns, first, last, moves);
    std::vector<CellRect> sorted_new = moved;
    // Normalized like the new ranges, so that a mere difference in how the stored rectangles were
    // split need not count as a change.
    std::vector<CellRect> sorted_old = normalize_rule_ranges(rule.ranges);
    // The column case is normalized while transposed and so comes out in another order; both lists
    // need one common order to compare.
    std::ranges::stable_sort(sorted_new, {}, by_place);
    std::ranges::stable_sort(sorted_old, {}, by_place);
    if (sorted_new != sorted_old) reanchor_rule(rule.ranges, formulas_of(rule), moved);
  }
}

}  // namespace

void permute_cf_ranges(std::vector<CfRule>& rules, bool columns, std::uint32_t first,
                       std::uint32_t last, const std::vector<LineMove>& moves) {
  permute_rules(rules, columns, first, last, moves);
}

void permute_validation_ranges(std::vector<DataValidation>& rules, bool columns,
                               std::uint32_t first, std::uint32_t last,
                               const std::vector<LineMove>& moves) {
  permute_rules(rules, columns, first, last, moves);
}

// Lays the source rules over the destination in tiles, a repeat of 0 counting as 1. Rules already
// there give up the destination area even if the source has none. Both sheets are checked before
// the first change.
std::expected<void, ModelError> paste_block_rules(Workbook& workbook, const SheetRect& source,
                                                  SheetId dest_sheet, std::uint32_t dest_row,
                                                  std::uint32_t dest_col, std::uint32_t repeat_down,
                                                  std::uint32_t repeat_across, bool formats,
                                                  bool validations) {
  const std::uint64_t h = std::uint64_t{source.r1} - source.r0 + 1;
  const std::uint64_t w = std::uint64_t{source.c1} - source.c0 + 1;
  const std::uint64_t down = std::max<std::uint32_t>(repeat_down, 1);
  const std::uint64_t across = std::max<std::uint32_t>(repeat_across, 1);
  if (!workbook.is_live(dest_sheet)) return std::unexpected(ModelError::unknown_sheet(dest_sheet));
  if (!workbook.is_live(source.sheet)) {
    return std::unexpected(ModelError::unknown_sheet(source.sheet));
  }
  const CellRect dest_block{
      dest_row, dest_col,
      static_cast<std::uint32_t>(std::min<std::uint64_t>(dest_row + h * down - 1, kLastRow)),
      static_cast<std::uint32_t>(std::min<std::uint64_t>(dest_col + w * across - 1, kLastCol))};
  // Tiles wholly past the grid carry nothing; stopping there bounds the work.
  std::vector<std::pair<std::int64_t, std::int64_t>> tiles;
  for (std::uint64_t i = 0; i < down && dest_row + i * h <= kLastRow; ++i) {
    for (std::uint64_t j = 0; j < across && dest_col + j * w <= kLastCol; ++j) {
      // Offset from source to tile: a two-row source at row 3, pasted three times from row 10,
      // gets row offsets 7, 9 and 11.
      tiles.push_back({std::int64_t{dest_row} - source.r0 + std::int64_t(i * h),
                       std::int64_t{dest_col} - source.c0 + std::int64_t(j * w)});
    }
  }
  auto lay = [&](auto member, bool insert_at_top) {
    // Copied before the clear, since source and destination may overlap on one sheet.
    auto collected = collect_block(workbook.sheet_model(source.sheet).*member, block_of(source));
    auto& list = (*workbook.sheet_model_mut(dest_sheet))->*member;
    clear_block(list, dest_block);
    // Keeps the copies in source order at the top: the first goes to 0, the next to 1, where a
    // fixed 0 would reverse them. A copy merged into a rule elsewhere takes up no place.
    std::size_t at = 0;
    for (const auto& [drow, dcol] : tiles) {
      for (const auto& copy : collected) {
        auto moved = translated(copy.rule, drow, dcol);
        if (!moved) continue;
        const std::size_t landed = paste_rule(list, std::move(*moved), std::nullopt, insert_at_top,
                                              insert_at_top ? at : list.size());
        if (insert_at_top && landed == at) ++at;
      }
    }
    return &list;
  };
  if (formats) renumber_cf_rules(*lay(&SheetModel::cf_rules, true));
  if (validations) lay(&SheetModel::validations, false);
  return {};
}

// Unlike a paste, a destination reaching past the grid is refused, not clipped, and the checks
// come before the first change.
std::expected<void, ModelError> move_block_rules(Workbook& workbook, const SheetRect& source,
                                                 SheetId dest_sheet, std::uint32_t dest_row,
                                                 std::uint32_t dest_col) {
  const std::uint64_t last_row = std::uint64_t{dest_row} + source.r1 - source.r0;
  const std::uint64_t last_col = std::uint64_t{dest_col} + source.c1 - source.c0;
  if (dest_col > kLastCol || dest_row > kLastRow || last_row > kLastRow || last_col > kLastCol) {
    return std::unexpected(ModelError::invalid_range());
  }
  if (!workbook.is_live(dest_sheet)) return std::unexpected(ModelError::unknown_sheet(dest_sheet));
  if (!workbook.is_live(source.sheet)) {
    return std::unexpected(ModelError::unknown_sheet(source.sheet));
  }
  const std::int64_t drow = std::int64_t{dest_row} - source.r0;
  const std::int64_t dcol = std::int64_t{dest_col} - source.c0;
  const CellRect from = block_of(source);
  const CellRect to{dest_row, dest_col, static_cast<std::uint32_t>(last_row),
                    static_cast<std::uint32_t>(last_col)};
  const bool same_sheet = dest_sheet == source.sheet;
  auto carry = [&](auto member, bool is_cf) {
    auto& source_list = (*workbook.sheet_model_mut(source.sheet))->*member;
    // The copies are taken before either clear, so blocks that overlap on one sheet lose no rules
    // when the destination is cleared.
    auto collected = collect_block(source_list, from);
    clear_block(source_list, from);
    // The renumbering after `carry` reaches only the destination list, so the source list has its
    // priorities closed up here.
    if constexpr (std::is_same_v<std::decay_t<decltype(source_list)>, std::vector<CfRule>>) {
      renumber_cf_rules(source_list);
    }
    auto& list = (*workbook.sheet_model_mut(dest_sheet))->*member;
    clear_block(list, to);
    for (auto& copy : collected) {
      auto moved = translated(copy.rule, drow, dcol);
      if (!moved) continue;
      // On one sheet, what is left of a cut rule can be found by its id; trying it first lets the
      // moved piece return to it if their formulas still agree.
      std::optional<std::size_t> preferred;
      if constexpr (std::is_same_v<std::decay_t<decltype(copy.rule)>, CfRule>) {
        if (same_sheet) {
          auto found = std::ranges::find(list, copy.rule.id, &CfRule::id);
          if (found != list.end()) preferred = static_cast<std::size_t>(found - list.begin());
        }
      }
      const bool insert = same_sheet || is_cf;
      paste_rule(list, std::move(*moved), preferred, insert, same_sheet ? copy.position : 0);
    }
    return &list;
  };
  renumber_cf_rules(*carry(&SheetModel::cf_rules, true));
  carry(&SheetModel::validations, false);
  return {};
}

void permute_rules_after_sort(Workbook& workbook, SheetId sheet, bool columns, std::uint32_t first,
                              std::uint32_t last, const std::vector<LineMove>& moves) {
  if (moves.empty() || !workbook.is_live(sheet)) return;
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return;
  // Sorting changes ranges and formulas but not the order of the rules, so ids and priorities can
  // stay.
  permute_cf_ranges((*model)->cf_rules, columns, first, last, moves);
  permute_validation_ranges((*model)->validations, columns, first, last, moves);
}

}  // namespace norva::model
