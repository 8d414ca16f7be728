#include "norva/model_sheet/merges.hpp"

#include <algorithm>
#include <map>
#include <queue>
#include <tuple>

namespace norva::model {

bool rects_overlap(const CellRect& a, const CellRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

bool rect_contains(const CellRect& outer, const CellRect& inner) {
  return outer.r0 <= inner.r0 && inner.r1 <= outer.r1 && outer.c0 <= inner.c0 &&
         inner.c1 <= outer.c1;
}

bool is_valid_merge(const CellRect& m) {
  return m.r0 <= m.r1 && m.c0 <= m.c1 && m.r1 <= kLastRow && m.c1 <= kLastCol &&
         (m.r0 != m.r1 || m.c0 != m.c1);
}

bool merge_less(const CellRect& a, const CellRect& b) {
  return std::tie(a.r0, a.c0, a.r1, a.c1) < std::tie(b.r0, b.c0, b.r1, b.c1);
}

namespace {

// The index of the earlier merge of the first overlapping pair the sweep meets, or none. The
// merges arrive by top row; the ones still open at that row cover it, so they are disjoint in
// columns and only the open neighbour to the left of a new merge's right edge can meet it.
std::optional<std::size_t> first_overlap(const std::vector<MergeRect>& merges) {
  std::map<std::uint32_t, std::size_t> open;  // by c0
  auto by_r1 = [&](std::size_t a, std::size_t b) { return merges[a].r1 > merges[b].r1; };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(by_r1)> closing(by_r1);
  for (std::size_t i = 0; i < merges.size(); ++i) {
    const CellRect& m = merges[i];
    if (!is_valid_merge(m)) continue;
    while (!closing.empty() && merges[closing.top()].r1 < m.r0) {
      open.erase(merges[closing.top()].c0);
      closing.pop();
    }
    auto right = open.upper_bound(m.c1);
    if (right != open.begin() && merges[std::prev(right)->second].c1 >= m.c0) {
      return std::prev(right)->second;
    }
    open.emplace(m.c0, i);
    closing.push(i);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<MergeRect>, ModelError> checked_merges(std::vector<MergeRect> merges) {
  std::sort(merges.begin(), merges.end(), merge_less);
  auto invalid = std::find_if_not(merges.begin(), merges.end(), is_valid_merge);
  auto overlap = first_overlap(merges);
  std::size_t invalid_at = static_cast<std::size_t>(invalid - merges.begin());
  if (overlap && *overlap < invalid_at) {
    return std::unexpected(ModelError::plain(ModelErrorKind::MergeOverlap));
  }
  if (invalid != merges.end())
    return std::unexpected(ModelError::plain(ModelErrorKind::InvalidMerge));
  return merges;
}

void insert_merge_sorted(std::vector<MergeRect>& merges, const MergeRect& merge) {
  auto at = std::upper_bound(merges.begin(), merges.end(), merge, merge_less);
  merges.insert(at, merge);
}

std::optional<MergeRect> merge_at(const SheetModel& model, std::uint32_t row, std::uint32_t col) {
  for (const MergeRect& m : model.merges) {
    if (m.r0 <= row && row <= m.r1 && m.c0 <= col && col <= m.c1) return m;
  }
  return std::nullopt;
}

}  // namespace norva::model
