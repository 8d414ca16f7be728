/*
 * Suggests pivot layouts for a cache and renders text previews of them. recommend_pivots profiles
 * every field, picks scored category fields and then measure fields from what is left, and
 * combines the two into candidates ordered by score. pivot_preview takes one candidate and runs it
 * through the pivot renderer. The order of the steps matters, because measure_fields excludes
 * whatever category_candidates accepted.
 */
#include "norva/model_sheet/pivot/recommend.hpp"

#include <algorithm>
#include <cmath>

#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/pchart.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Matching ignores case. The id endings need a space or underscore, so "Order ID" matches and
// "Paid" does not, while "nr" and "no." match as bare endings.
bool identifier_name(std::string_view name) {
  const std::string lower = platform::to_lower(name);
  return lower == "id" || ends_with(lower, " id") || ends_with(lower, "_id") ||
         ends_with(lower, "nr") || ends_with(lower, "no.") || lower.starts_with("#");
}

bool is_date(const PivotCache& cache, std::uint32_t field) {
  return cache.fields[field].kind == CacheFieldKind::date;
}

AxisField axis_field(std::uint32_t field) {
  AxisField axis;
  axis.field = field;
  return axis;
}

DataField data_field(std::uint32_t field, AggFunc func) {
  DataField data;
  data.field = field;
  data.func = func;
  return data;
}

}  // namespace

ColumnProfile profile_source_column(const PivotCache& cache, std::uint32_t field) {
  ColumnProfile profile;
  std::uint64_t values = 0;
  std::uint64_t numbers = 0;
  ItemKeySet distinct;
  for (std::size_t record = 0; record < cache.records.size(); ++record) {
    if (!cache.records.has_entry(record, field)) continue;
    const PivotItem item = cache.records.item(record, field);
    if (item.kind == PivotItem::Kind::blank) continue;
    ++values;
    if (item.kind == PivotItem::Kind::number) ++numbers;
    distinct.insert(item_key(item));
  }
  profile.distinct = distinct.size();
  // Blank and missing entries were not counted, so gaps do not stop a column from being numeric,
  // but a column with no values is not numeric.
  profile.numeric = numbers == values && numbers > 0;
  profile.empty = values == 0;
  const std::string& name = field < cache.fields.size() ? cache.fields[field].name : std::string();
  // Without a telling name, a non-numeric column is an identifier when it has at least four values
  // and none repeat; three different texts are not enough.
  profile.identifier =
      identifier_name(name) || (!profile.numeric && values > 3 && profile.distinct == values);
  return profile;
}

std::vector<std::pair<std::uint32_t, double>> category_candidates(
    const std::vector<ColumnProfile>& profiles, const PivotCache& cache) {
  const std::uint64_t records = cache.records.size();
  std::vector<std::pair<std::uint32_t, double>> out;
  for (std::uint32_t field = 0; field < profiles.size(); ++field) {
    const ColumnProfile& p = profiles[field];
    // A plain number field serves as a category only with at most 12 distinct values, each used
    // three times on average: 12 values need 36 records. Dates skip this test.
    if (p.numeric && !is_date(cache, field) && (p.distinct > 12 || 3 * p.distinct > records))
      continue;
    if (p.identifier || p.empty) continue;
    if (p.distinct < 2 || p.distinct > 50) continue;
    // Nearly unique columns group almost nothing: ten distinct values in ten records exceed 9 and
    // are rejected. The floor of 2 lets two values in two records through.
    if (static_cast<double>(p.distinct) > std::max(0.9 * static_cast<double>(records), 2.0))
      continue;
    // Peaks at 1 for six distinct values and falls off evenly by ratio, so 3 and 12 both score
    // about 0.59. The lower bound above keeps zero out of the logarithm.
    const double score =
        1.0 / (std::abs(std::log(static_cast<double>(p.distinct) / 6.0)) + 1.0);
    if (score > 0) out.emplace_back(field, score);
  }
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) {
    return std::strong_order(a.second, b.second) > 0;
  });
  return out;
}

std::vector<std::uint32_t> measure_fields(
    const std::vector<ColumnProfile>& profiles, const PivotCache& cache,
    const std::vector<std::pair<std::uint32_t, double>>& categories) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t field = 0; field < profiles.size(); ++field) {
    const ColumnProfile& p = profiles[field];
    const bool category = std::ranges::any_of(
        categories, [&](const auto& candidate) { return candidate.first == field; });
    if (p.numeric && !p.identifier && !is_date(cache, field) && !category) out.push_back(field);
  }
  return out;
}

std::vector<PivotCandidate> recommend_pivots(const PivotCache& cache) {
  std::vector<ColumnProfile> profiles;
  for (std::uint32_t field = 0; field < cache.fields.size(); ++field)
    profiles.push_back(profile_source_column(cache, field));
  const auto categories = category_candidates(profiles, cache);
  const auto measures = measure_fields(profiles, cache, categories);
  auto name = [&](std::uint32_t field) -> const std::string& { return cache.fields[field].name; };
  std::vector<PivotCandidate> out;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const auto [h, s] = categories[c];
    for (std::size_t v = 0; v < measures.size(); ++v) {
      const std::uint32_t m = measures[v];
      // Later measures fade by rank: the factors are 1, then about 0.87, then about 0.77.
      out.push_back({"Sum of " + name(m) + " by " + name(h),
                     {{axis_field(h)}, {}, {data_field(m, AggFunc::sum)}, {}},
                     s * 1.0 / (1.0 + 0.15 * static_cast<double>(v))});
    }
    // With nothing to sum, the category is counted by itself; the remaining layouts need a first
    // measure, hence the continue.
    if (measures.empty()) {
      out.push_back({"Count of " + name(h) + " by " + name(h),
                     {{axis_field(h)}, {}, {data_field(h, AggFunc::count)}, {}},
                     s * 0.8});
      continue;
    }
    const std::uint32_t m0 = measures.front();
    // Starting after c gives each pair once, with the earlier-ranked category on rows. Column
    // fields are held to six distinct values.
    for (std::size_t g = c + 1; g < categories.size(); ++g) {
      const auto [col, score] = categories[g];
      if (profiles[col].distinct > 6) continue;
      out.push_back({"Sum of " + name(m0) + " by " + name(h) + " and " + name(col),
                     {{axis_field(h)}, {axis_field(col)}, {data_field(m0, AggFunc::sum)}, {}},
                     s * score * 0.7});
    }
    if (measures.size() >= 2) {
      const std::uint32_t m1 = measures[1];
      out.push_back({"Sum of " + name(m0) + " and Sum of " + name(m1) + " by " + name(h),
                     {{axis_field(h)},
                      {},
                      {data_field(m0, AggFunc::sum), data_field(m1, AggFunc::sum)},
                      {}},
                     s * 0.6});
    }
  }
  // Sorting must precede the cut, or good candidates built late would be lost. Ties keep the order
  // of creation.
  std::ranges::stable_sort(out, [](const PivotCandidate& a, const PivotCandidate& b) {
    return std::strong_order(a.score, b.score) > 0;
  });
  if (out.size() > kMaxPivotRecommendations) out.resize(kMaxPivotRecommendations);
  return out;
}

// Renders into a table local to this call and reads at most max_rows rows from the top of its
// area. A failed render gives an empty result.
std::vector<std::vector<std::string>> pivot_preview(const PivotCache& cache,
                                                    const PivotCandidate& candidate,
                                                    std::size_t max_rows) {
  PivotTable table = new_pivot_table(0, "Preview", cache.id, 0, 0);
  set_pivot_fields(table, candidate.fields);
  auto output = render_pivot(table, cache);
  std::vector<std::vector<std::string>> rows;
  if (!output) return rows;
  const CellRect& area = output->area;
  for (std::uint64_t row = area.r0; row <= area.r1 && rows.size() < max_rows; ++row) {
    std::vector<std::string> texts;
    for (std::uint32_t col = area.c0; col <= area.c1; ++col)
      texts.push_back(output_cell_text(*output, static_cast<std::uint32_t>(row), col));
    rows.push_back(std::move(texts));
  }
  return rows;
}

}  // namespace norva::model
