/*
 * Checks, numbers and stores the pictures and charts placed on a sheet. Adding or replacing
 * objects checks anchor and content before asking for the mutable sheet, so a refused object is
 * not stored. An id of 0 in an incoming object asks for a fresh one, and names left empty are
 * built from the id, which must therefore be settled first. A picture's place in the list is its
 * stacking order, with the last one at the front.
 */
#include "norva/model_sheet/picture.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/pivot/pchart.hpp"

namespace norva::model {

namespace {

ModelError invalid_chart(std::string text) {
  return ModelError::with_text(ModelErrorKind::InvalidChart, std::move(text));
}

bool in_grid(const CellOffset& corner) {
  return corner.row <= kLastRow && corner.col <= kLastCol;
}

bool offsets_valid(const CellOffset& corner) {
  return corner.row_offset >= 0 && corner.col_offset >= 0;
}

// Both corners of a two-cell anchor may lie in one cell, but the second may not come before the
// first in either direction. Widths and heights of 0 are accepted.
bool anchor_valid(const ChartAnchor& anchor) {
  if (const auto* two = std::get_if<TwoCellAnchor>(&anchor)) {
    return in_grid(two->from) && in_grid(two->to) && two->to.col >= two->from.col &&
           two->to.row >= two->from.row && offsets_valid(two->from) && offsets_valid(two->to);
  }
  if (const auto* one = std::get_if<OneCellAnchor>(&anchor)) {
    return in_grid(one->from) && offsets_valid(one->from) && one->width >= 0 && one->height >= 0;
  }
  // The third kind has no cell to check, so its size alone decides.
  const auto& absolute = std::get<AbsoluteAnchor>(anchor);
  return absolute.width >= 0 && absolute.height >= 0;
}

// Crops count thousandths of a percent, as the sum limit below shows, so one edge may reach 1000 %
// either way.
constexpr std::int64_t max_crop_magnitude = 1'000'000;
// Opposite crops must leave some of the image: at most 99.999 % of a side taken off.
constexpr std::int64_t max_crop_sum = 99'999;
constexpr std::uint8_t max_transparency = 100;
constexpr std::int64_t max_line_width = 254'000;  // EMU, 20 points

constexpr std::string_view picture_types[] = {"image/png", "image/jpeg",    "image/gif",
                                              "image/bmp", "image/svg+xml", "image/webp"};

bool format_valid(const Picture& picture) {
  const Crop& crop = picture.crop;
  for (const std::int64_t edge : {crop.left, crop.top, crop.right, crop.bottom}) {
    if (edge < -max_crop_magnitude || edge > max_crop_magnitude) return false;
  }
  // Widening before the addition keeps the sum from overflowing. Left 60,000 with right 39,999
  // just passes; with right 40,000 it fails.
  if (std::int64_t{crop.left} + crop.right > max_crop_sum ||
      std::int64_t{crop.top} + crop.bottom > max_crop_sum) {
    return false;
  }
  if (picture.transparency > max_transparency) return false;
  return !picture.line || (picture.line->width >= 0 && picture.line->width <= max_line_width);
}

bool media_supported(const Media& media) {
  // Empty data is refused even when the type is known, and check_picture then reports it with the
  // same message as an unknown type.
  return !media.data.empty() && is_picture_content_type(media.content_type);
}

std::uint32_t largest_id(const auto& records) {
  std::uint32_t largest = 0;
  for (const auto& record : records)
    largest = std::max(largest, record.id);
  return largest;
}

// 1 + the largest id; once the largest is the maximum, the smallest free one, so that an id
// never wraps to 0, which means "none".
std::uint32_t fresh_id(const auto& records) {
  const std::uint32_t largest = largest_id(records);
  if (largest < std::numeric_limits<std::uint32_t>::max()) return largest + 1;
  std::vector<std::uint32_t> used;
  used.reserve(records.size());
  for (const auto& record : records)
    used.push_back(record.id);
  // Sorting lets one walk find the first gap: for 1, 2, 4 and the maximum, the candidate rises to
  // 3 and the walk stops at 4. Zeros and repeats are passed over.
  std::ranges::sort(used);
  std::uint32_t candidate = 1;
  for (const std::uint32_t id : used) {
    if (id > candidate) break;
    if (id == candidate) ++candidate;
  }
  return candidate;
}

// Checks the records in list order, refusing the first that `check` refuses or that repeats a
// non-zero id, then gives the records without one fresh ids in list order and names the unnamed
// ones after their ids.
template <class R, class Check>
std::expected<void, ModelError> assign_ids(std::vector<R>& records, Check check,
                                           std::string_view what, std::string_view name_prefix) {
  // This first pass changes no record, so on an error the ids and names are still as given.
  std::unordered_set<std::uint32_t> seen;
  for (const R& record : records) {
    if (auto checked = check(record); !checked) return checked;
    if (record.id != 0 && !seen.insert(record.id).second) {
      return std::unexpected(invalid_chart(fmt::format("duplicate {} id {}", what, record.id)));
    }
  }
  // Starting from the largest id in the whole list keeps fresh ids clear of those further on: 0,
  // 5, 0 becomes 6, 5, 7.
  std::uint32_t next = largest_id(records);
  for (R& record : records) {
    if (record.id == 0) {
      // Once the maximum is reached, fresh_id scans the records again; ids handed out earlier in
      // this loop are already stored there, so they are not given twice.
      record.id = next < std::numeric_limits<std::uint32_t>::max() ? ++next : fresh_id(records);
    }
    if (record.name.empty()) record.name = fmt::format("{} {}", name_prefix, record.id);
  }
  return {};
}

}  // namespace

bool is_picture_content_type(std::string_view content_type) {
  // The match is exact, so `image/PNG` is refused.
  return std::ranges::find(picture_types, content_type) != std::end(picture_types);
}

std::expected<void, ModelError> check_anchor(const ChartAnchor& anchor) {
  if (!anchor_valid(anchor)) return std::unexpected(invalid_chart("invalid anchor"));
  return {};
}

std::expected<void, ModelError> check_picture(const Picture& picture) {
  // The order of the checks decides which error is reported when several things are wrong.
  if (auto anchored = check_anchor(picture.anchor); !anchored) return anchored;
  if (!format_valid(picture)) return std::unexpected(invalid_chart("invalid picture format"));
  if (!media_supported(picture.media)) {
    return std::unexpected(
        invalid_chart(fmt::format("unsupported picture type {}", picture.media.content_type)));
  }
  return {};
}

std::expected<std::uint32_t, ModelError> append_picture(Workbook& workbook, SheetId sheet,
                                                        Picture picture) {
  if (auto checked = check_picture(picture); !checked) return std::unexpected(checked.error());
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<Picture>& pictures = (*model)->pictures;
  const bool used =
      std::ranges::any_of(pictures, [&](const Picture& other) { return other.id == picture.id; });
  // An id already in use is quietly replaced here, whereas add_chart refuses it. Callers must go
  // on with the returned id, not the one they passed.
  if (picture.id == 0 || used) picture.id = fresh_id(pictures);
  if (picture.name.empty()) picture.name = fmt::format("Picture {}", picture.id);
  // Read before the move below, which leaves `picture` in an unspecified state.
  const std::uint32_t id = picture.id;
  pictures.push_back(std::move(picture));
  return id;
}

std::expected<void, ModelError> set_sheet_pictures(Workbook& workbook, SheetId sheet,
                                                   std::vector<Picture> pictures) {
  // The list is replaced as a whole, and only after each picture has passed; on an error the sheet
  // keeps its earlier pictures.
  if (auto assigned = assign_ids(pictures, check_picture, "picture", "Picture"); !assigned) {
    return assigned;
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->pictures = std::move(pictures);
  return {};
}

std::expected<void, ModelError> set_sheet_charts(Workbook& workbook, SheetId sheet,
                                                 std::vector<ChartObject> charts) {
  // Makes one check of anchor and chart, so that assign_ids reports the first faulty chart in list
  // order.
  auto check = [](const ChartObject& chart) -> std::expected<void, ModelError> {
    if (auto anchored = check_anchor(chart.anchor); !anchored) return anchored;
    return check_chart(chart.chart);
  };
  if (auto assigned = assign_ids(charts, check, "chart", "Chart"); !assigned) return assigned;
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->charts = std::move(charts);
  return {};
}

std::expected<std::uint32_t, ModelError> add_chart(Workbook& workbook, SheetId sheet,
                                                   ChartObject chart) {
  if (auto anchored = check_anchor(chart.anchor); !anchored) {
    return std::unexpected(anchored.error());
  }
  if (auto checked = check_chart(chart.chart); !checked) return std::unexpected(checked.error());
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<ChartObject>& charts = (*model)->charts;
  // Refused rather than renumbered, unlike in append_picture. An id of 0 skips the test because it
  // is replaced just below.
  if (chart.id != 0 && std::ranges::find(charts, chart.id, &ChartObject::id) != charts.end()) {
    return std::unexpected(invalid_chart(fmt::format("duplicate chart id {}", chart.id)));
  }
  if (chart.id == 0) chart.id = fresh_id(charts);
  if (chart.name.empty()) chart.name = fmt::format("Chart {}", chart.id);
  const std::uint32_t id = chart.id;
  // Noted before the chart is moved away. The refresh has to wait until the chart is in the list,
  // or it could not reach it.
  const bool bound = chart.pivot.has_value();
  charts.push_back(std::move(chart));
  if (bound) refresh_pivot_charts(workbook);
  return id;
}

// Answers false both when the sheet has no picture with this id and when the picture is already
// where the order would put it.
std::expected<bool, ModelError> reorder_picture(Workbook& workbook, SheetId sheet, std::uint32_t id,
                                                PictureOrder order) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const std::vector<Picture>& current = workbook.sheet_model(sheet).pictures;
  const auto found = std::ranges::find(current, id, &Picture::id);
  if (found == current.end()) return false;
  const std::size_t from = static_cast<std::size_t>(found - current.begin());
  // Cannot wrap below 0, since the picture found shows that the list is not empty.
  const std::size_t last = current.size() - 1;
  std::size_t to = from;
  switch (order) {
    case PictureOrder::front:
      to = last;
      break;
    case PictureOrder::forward:
      to = std::min(from + 1, last);
      break;
    case PictureOrder::backward:
      to = from == 0 ? 0 : from - 1;
      break;
    case PictureOrder::back:
      to = 0;
      break;
  }
  // Leaves before mutable access is asked for, so a move that changes nothing does not touch the
  // sheet.
  if (to == from) return false;
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<Picture>& pictures = (*model)->pictures;
  Picture moved = std::move(pictures[from]);
  // `to` is the final position once the picture has been taken out: moving A forward in A B C goes
  // through B C to B A C. For the front, `to` equals the shortened size and the insert appends.
  pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(from));
  pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return true;
}

const std::vector<Picture>& sheet_pictures(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).pictures;
}

}  // namespace norva::model
