#include "norva/model_sheet/picture.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

Picture picture_with(std::uint32_t id, ChartAnchor anchor = AbsoluteAnchor{0, 0, 10, 10}) {
  Picture picture;
  picture.id = id;
  picture.anchor = anchor;
  return picture;
}

std::vector<std::uint32_t> ids(const Workbook& workbook) {
  std::vector<std::uint32_t> out;
  for (const Picture& picture : sheet_pictures(workbook, 0))
    out.push_back(picture.id);
  return out;
}

TEST(Pictures, Anchors) {
  EXPECT_TRUE(check_anchor(AbsoluteAnchor{-5, -5, 10, 10}));
  EXPECT_FALSE(check_anchor(AbsoluteAnchor{0, 0, -1, 10}));
  EXPECT_TRUE(check_anchor(TwoCellAnchor{{1, 0, 1, 0}, {1, 0, 1, 0}}));
  const auto above = check_anchor(TwoCellAnchor{{0, 0, 5, 0}, {0, 0, 4, 0}});
  ASSERT_FALSE(above);
  EXPECT_EQ(above.error().message(), "invalid chart: invalid anchor");
  EXPECT_FALSE(check_anchor(TwoCellAnchor{{0, -1, 0, 0}, {1, 0, 1, 0}}));
  EXPECT_FALSE(check_anchor(TwoCellAnchor{{0, 0, 0, 0}, {16384, 0, 1, 0}}));
  EXPECT_TRUE(check_anchor(OneCellAnchor{{16383, 0, 1'048'575, 0}, 0, 0}));
  EXPECT_FALSE(check_anchor(OneCellAnchor{{0, 0, 1'048'576, 0}, 1, 1}));
}

TEST(Pictures, IdsAndOrder) {
  Workbook workbook;
  EXPECT_EQ(append_picture(workbook, 0, picture_with(0)), 1u);
  EXPECT_EQ(append_picture(workbook, 0, picture_with(0)), 2u);
  EXPECT_EQ(append_picture(workbook, 0, picture_with(1)), 3u);
  EXPECT_EQ(append_picture(workbook, 0, picture_with(9)), 9u);
  EXPECT_FALSE(append_picture(workbook, 5, picture_with(0)));
  EXPECT_FALSE(append_picture(workbook, 0, picture_with(0, AbsoluteAnchor{0, 0, -1, 0})));
  EXPECT_EQ(ids(workbook), (std::vector<std::uint32_t>{1, 2, 3, 9}));

  EXPECT_EQ(reorder_picture(workbook, 0, 9, PictureOrder::front), false);
  EXPECT_EQ(reorder_picture(workbook, 0, 9, PictureOrder::forward), false);
  EXPECT_EQ(reorder_picture(workbook, 0, 42, PictureOrder::back), false);
  EXPECT_EQ(reorder_picture(workbook, 0, 9, PictureOrder::back), true);
  EXPECT_EQ(ids(workbook), (std::vector<std::uint32_t>{9, 1, 2, 3}));
  EXPECT_EQ(reorder_picture(workbook, 0, 1, PictureOrder::forward), true);
  EXPECT_EQ(reorder_picture(workbook, 0, 3, PictureOrder::backward), true);
  EXPECT_EQ(ids(workbook), (std::vector<std::uint32_t>{9, 2, 3, 1}));
  EXPECT_FALSE(reorder_picture(workbook, 4, 1, PictureOrder::back));

  ASSERT_TRUE(set_sheet_pictures(workbook, 0, {picture_with(0), picture_with(5), picture_with(0)}));
  EXPECT_EQ(ids(workbook), (std::vector<std::uint32_t>{6, 5, 7}));
  const auto repeated = set_sheet_pictures(workbook, 0, {picture_with(3), picture_with(3)});
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message(), "invalid chart: duplicate picture id 3");
  EXPECT_EQ(ids(workbook), (std::vector<std::uint32_t>{6, 5, 7}));
}

}  // namespace
}  // namespace norva::model
