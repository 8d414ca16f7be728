#include "norva/model_sheet/region_walk.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

std::vector<std::pair<std::uint32_t, std::uint32_t>> walked(const Workbook& wb, SheetRect rect) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
  walk_region_stored(wb, rect, [&](const StoredCell& cell) {
    cells.emplace_back(cell.row, cell.col);
    return true;
  });
  return cells;
}

TEST(RegionWalks, StoredCellsInRowOrderAtAnySize) {
  Workbook wb;
  ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "a"));
  ASSERT_TRUE(wb.set_cell_input({0, 0, 2}, "b"));
  EXPECT_EQ(walked(wb, {0, 0, 0, 1, 2}),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}, {1, 0}}));
  EXPECT_EQ(walked(wb, {0, 0, 2, 0, 2}),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}}));
  EXPECT_TRUE(walked(wb, {0, 0, 1, 0, 1}).empty());
  EXPECT_TRUE(walked(wb, {0, 1, 0, 0, 0}).empty());  // last row above the first

  // A cell at the grid's last position makes the used extent the whole grid: the walks and the
  // occupancy test look at what is stored, not at 17 billion positions.
  ASSERT_TRUE(wb.set_cell_input({0, kLastRow, kLastCol}, "z"));
  CellStyle bold;
  bold.font.bold = true;
  ASSERT_TRUE(wb.set_cell_style_id({0, 500'000, 9'000}, wb.intern_style(bold)));
  const SheetRect whole{0, 0, 0, kLastRow, kLastCol};
  EXPECT_EQ(walked(wb, whole), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                   {0, 2}, {1, 0}, {500'000, 9'000}, {kLastRow, kLastCol}}));
  std::size_t visits = 0;
  walk_region_stored(wb, whole, [&](const StoredCell&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2u);
  EXPECT_TRUE(wb.any_occupied_in_rect({0, 2, 0, kLastRow, kLastCol}));
  EXPECT_FALSE(wb.any_occupied_in_rect({0, 2, 0, kLastRow - 1, kLastCol}));
}

// The bands of a region walked one after the other visit what the walk of the whole does, in the
// same order: a dense column of many bands, a block a few rows to a band, and a sparse
// region, which is one band of its stored cells.
TEST(RegionWalks, BandsJoinToTheWalkOfTheWhole) {
  Workbook wb;
  for (std::uint32_t row = 0; row < 100'000; row += 3)
    ASSERT_TRUE(wb.set_cell_input({0, row, 1}, "1"));
  for (std::uint32_t col = 0; col <= kLastCol; col += 7)
    ASSERT_TRUE(wb.set_cell_input({0, 2, col}, "w"));
  const SheetRect regions[] = {
      {0, 0, 1, kLastRow, 1},          // clipped to the used rows
      {0, 1, 0, 4, kLastCol},          // bands of two rows
      {0, 0, 0, kLastRow, kLastCol},   // sparse
      {0, 100'001, 0, kLastRow, 1},    // below everything stored
  };
  for (const SheetRect& region : regions) {
    const std::vector<SheetRect> bands = region_walk_bands(wb, region);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> joined;
    for (std::size_t at = 0; at < bands.size(); ++at) {
      if (at > 0) {
        EXPECT_EQ(bands[at].r0, bands[at - 1].r1 + 1) << region.r0;
      }
      const auto band = walked(wb, bands[at]);
      joined.insert(joined.end(), band.begin(), band.end());
    }
    EXPECT_EQ(joined, walked(wb, region)) << region.r0 << "," << region.c1;
  }
  EXPECT_GT(region_walk_bands(wb, regions[0]).size(), 1u);
  EXPECT_EQ(region_walk_bands(wb, regions[1]).size(), 2u);
  EXPECT_EQ(region_walk_bands(wb, regions[2]).size(), 1u);
}

}  // namespace
}  // namespace norva::model
