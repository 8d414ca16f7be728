#include "norva/model_sheet/picture.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <string_view>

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

bool anchor_valid(const ChartAnchor& anchor) {
  if (const auto* two = std::get_if<TwoCellAnchor>(&anchor)) {
    return in_grid(two->from) && in_grid(two->to) && two->to.col >= two->from.col &&
           two->to.row >= two->from.row && offsets_valid(two->from) && offsets_valid(two->to);
  }
  if (const auto* one = std::get_if<OneCellAnchor>(&anchor)) {
    return in_grid(one->from) && offsets_valid(one->from) && one->width >= 0 && one->height >= 0;
  }
  const auto& absolute = std::get<AbsoluteAnchor>(anchor);
  return absolute.width >= 0 && absolute.height >= 0;
}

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
  if (std::int64_t{crop.left} + crop.right > max_crop_sum ||
      std::int64_t{crop.top} + crop.bottom > max_crop_sum) {
    return false;
  }
  if (picture.transparency > max_transparency) return false;
  return !picture.line || (picture.line->width >= 0 && picture.line->width <= max_line_width);
}

bool media_supported(const Media& media) {
  return !media.data.empty() &&
         std::ranges::find(picture_types, media.content_type) != std::end(picture_types);
}

void name_if_unnamed(Picture& picture) {
  if (picture.name.empty()) picture.name = fmt::format("Picture {}", picture.id);
}

std::uint32_t largest_id(const std::vector<Picture>& pictures) {
  std::uint32_t largest = 0;
  for (const Picture& picture : pictures)
    largest = std::max(largest, picture.id);
  return largest;
}

}  // namespace

std::expected<void, ModelError> check_anchor(const ChartAnchor& anchor) {
  if (!anchor_valid(anchor)) return std::unexpected(invalid_chart("invalid anchor"));
  return {};
}

std::expected<void, ModelError> check_picture(const Picture& picture) {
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
  if (picture.id == 0 || used) picture.id = largest_id(pictures) + 1;
  name_if_unnamed(picture);
  const std::uint32_t id = picture.id;
  pictures.push_back(std::move(picture));
  return id;
}

std::expected<void, ModelError> set_sheet_pictures(Workbook& workbook, SheetId sheet,
                                                   std::vector<Picture> pictures) {
  for (std::size_t picture_idx = 0; picture_idx < pictures.size(); ++picture_idx) {
    const Picture& picture = pictures[picture_idx];
    if (auto checked = check_picture(picture); !checked) return checked;
    const auto before = pictures.begin() + static_cast<std::ptrdiff_t>(picture_idx);
    if (picture.id != 0 && std::find_if(pictures.begin(), before, [&](const Picture& other) {
                             return other.id == picture.id;
                           }) != before) {
      return std::unexpected(invalid_chart(fmt::format("duplicate picture id {}", picture.id)));
    }
  }
  std::uint32_t next = largest_id(pictures);
  for (Picture& picture : pictures) {
    if (picture.id == 0) picture.id = ++next;
    name_if_unnamed(picture);
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->pictures = std::move(pictures);
  return {};
}

std::expected<bool, ModelError> reorder_picture(Workbook& workbook, SheetId sheet, std::uint32_t id,
                                                PictureOrder order) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const std::vector<Picture>& current = workbook.sheet_model(sheet).pictures;
  const auto found = std::ranges::find(current, id, &Picture::id);
  if (found == current.end()) return false;
  const std::size_t from = static_cast<std::size_t>(found - current.begin());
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
  if (to == from) return false;
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<Picture>& pictures = (*model)->pictures;
  Picture moved = std::move(pictures[from]);
  pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(from));
  pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return true;
}

const std::vector<Picture>& sheet_pictures(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).pictures;
}

}  // namespace norva::model
