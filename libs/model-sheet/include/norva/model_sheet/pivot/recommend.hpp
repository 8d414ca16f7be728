#pragma once
// Recommended pivot tables for a source: a profile of every column, the columns fit to group by
// and to add up, scored proposals and a small rendered preview of each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "norva/model_sheet/pivot/records.hpp"

namespace norva::model {

inline constexpr std::size_t kMaxPivotRecommendations = 10;
inline constexpr std::size_t kPivotPreviewRows = 12;

struct ColumnProfile {
  std::uint64_t distinct = 0;
  bool numeric = false;
  bool identifier = false;
  bool empty = false;
};

struct PivotCandidate {
  std::string title;
  PivotFields fields;
  double score = 0;
};

ColumnProfile profile_source_column(const PivotCache& cache, std::uint32_t field);
// The fields fit to group by, best first (equal scores by field index): (field, score).
std::vector<std::pair<std::uint32_t, double>> category_candidates(
    const std::vector<ColumnProfile>& profiles, const PivotCache& cache);
// The numeric, non-identifier, non-date fields that are no category, in field order.
std::vector<std::uint32_t> measure_fields(
    const std::vector<ColumnProfile>& profiles, const PivotCache& cache,
    const std::vector<std::pair<std::uint32_t, double>>& categories);
std::vector<PivotCandidate> recommend_pivots(const PivotCache& cache);
// The display texts of the first rows of the candidate rendered at A1; empty when it fails.
std::vector<std::vector<std::string>> pivot_preview(const PivotCache& cache,
                                                    const PivotCandidate& candidate,
                                                    std::size_t max_rows);

}  // namespace norva::model
