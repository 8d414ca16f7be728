/*
 * Checks the rules for pictures and charts placed on a sheet: valid anchors, format limits, media
 * types, ids, default names and stacking order. Most tests start from a small valid picture,
 * change one property, and look at the error text or at the list stored in the workbook. Id 0 in a
 * record asks for a fresh id, and storing fills in that id together with a default name when none
 * is given. Pictures and charts report failures through the same error type, which is why picture
 * messages also begin with "invalid chart".
 */
#include "norva/model_sheet/picture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace norva::model {
namespace {

// A picture that passes check_picture as it stands, so a test that spoils one property knows the
// cause of a failure. The media check here needs some bytes and a known type, not a complete
// image.
Picture picture_with(std::uint32_t id, ChartAnchor anchor = AbsoluteAnchor{0, 0, 10, 10}) {
  Picture picture;
  picture.id = id;
  picture.anchor = anchor;
  picture.media = {"image/png", {0x89, 'P', 'N', 'G'}};
  return picture;
}

// An empty text means the picture was accepted.
std::string check_message(const Picture& picture) {
  const auto checked = check_picture(picture);
  return checked ? "" : checked.error().message();
}

// Ids in stored order, which runs from the back of the stack to the front.
std::vector<std::uint32_t> ids(const Workbook& workbook) {
  std::vector<std::uint32_t> out;
  for (const Picture& picture : sheet_pictures(workbook, 0))
    out.push_back(picture.id);
  return out;
}

TEST(Pictures, Anchors) {
  // A position may be negative, but a size may not.
  EXPECT_TRUE(check_anchor(AbsoluteAnchor{-5, -5, 10, 10}));
  EXPECT_FALSE(check_anchor(AbsoluteAnchor{0, 0, -1, 10}));
  // Each corner is column, column offset, row, row offset. Both corners may coincide, but the
  // second may not lie before the first: row 4 against row 5 is refused below. Offsets may not be
  // negative.
  EXPECT_TRUE(check_anchor(TwoCellAnchor{{1, 0, 1, 0}, {1, 0, 1, 0}}));
  const auto above = check_anchor(TwoCellAnchor{{0, 0, 5, 0}, {0, 0, 4, 0}});
  ASSERT_FALSE(above);
  EXPECT_EQ(above.error().message(), "invalid chart: invalid anchor");
  EXPECT_FALSE(check_anchor(TwoCellAnchor{{0, -1, 0, 0}, {1, 0, 1, 0}}));
  EXPECT_FALSE(check_anchor(TwoCellAnchor{{0, 0, 0, 0}, {16384, 0, 1, 0}}));
  // Last valid column and row: indexes run from 0, so a sheet of 16,384 columns and 1,048,576 rows
  // ends here. A size of 0 is allowed.
  EXPECT_TRUE(check_anchor(OneCellAnchor{{16383, 0, 1'048'575, 0}, 0, 0}));
  EXPECT_FALSE(check_anchor(OneCellAnchor{{0, 0, 1'048'576, 0}, 1, 1}));
}

TEST(Pictures, FormatLimits) {
  struct Case {
    Crop crop;
    std::uint8_t transparency;
    std::optional<std::int64_t> line_width;
    bool valid;
  };
  // Each crop edge may run from -1,000,000 to 1,000,000, and opposite edges must add up to less
  // than 100,000: 60,000 + 40,000 is refused and 60,000 + 39,999 passes. Transparency ends at 100,
  // and the line width runs from 0 to 254,000.
  const Case cases[] = {
      {{-1'000'000, 0, 0, 0}, 0, std::nullopt, true},
      {{0, 1'000'000, 0, -1'000'000}, 0, std::nullopt, true},
      {{0, 0, 1'000'001, 0}, 0, std::nullopt, false},
      {{0, -1'000'001, 0, 0}, 0, std::nullopt, false},
      {{60'000, 0, 40'000, 0}, 0, std::nullopt, false},
      {{60'000, 0, 39'999, 0}, 0, std::nullopt, true},
      {{0, 50'000, 0, 50'000}, 0, std::nullopt, false},
      {{0, 0, 0, 0}, 100, std::nullopt, true},
      {{0, 0, 0, 0}, 101, std::nullopt, false},
      {{0, 0, 0, 0}, 0, 254'000, true},
      {{0, 0, 0, 0}, 0, 254'001, false},
      {{0, 0, 0, 0}, 0, -1, false},
  };
  for (const Case& c : cases) {
    Picture picture = picture_with(1);
    picture.crop = c.crop;
    picture.transparency = c.transparency;
    // Without a width the picture has no line at all, so the width limits are not exercised.
    if (c.line_width) picture.line = PictureLine{Rgb{0, 0, 0}, *c.line_width};
    EXPECT_EQ(check_message(picture), c.valid ? "" : "invalid chart: invalid picture format")
        << c.crop.left << " " << c.crop.top << " " << c.crop.right << " " << c.crop.bottom << " "
        << int{c.transparency} << " " << c.line_width.value_or(0);
  }
}

TEST(Pictures, MediaTypesAndCheckOrder) {
  for (const char* type :
       {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/svg+xml", "image/webp"}) {
    Picture picture = picture_with(1);
    picture.media.content_type = type;
    EXPECT_EQ(check_message(picture), "") << type;
  }
  // The type must match exactly, including its case.
  for (const char* type : {"image/PNG", "image/tiff", ""}) {
    Picture picture = picture_with(1);
    picture.media.content_type = type;
    EXPECT_EQ(check_message(picture),
              fmt::format("invalid chart: unsupported picture type {}", type));
  }
  // A picture without data is reported as an unsupported type even though its type is a supported
  // one.
  Picture empty = picture_with(1);
  empty.media.data.clear();
  EXPECT_EQ(check_message(empty), "invalid chart: unsupported picture type image/png");
  // The anchor is checked first, then the format, then the media.
  Picture all_wrong = picture_with(1, AbsoluteAnchor{0, 0, -1, 0});
  all_wrong.transparency = 200;
  all_wrong.media = {};
  EXPECT_EQ(check_message(all_wrong), "invalid chart: invalid anchor");
  // The default anchor is valid, so the format error now surfaces while the media is still empty.
  // That shows the media check comes last.
  all_wrong.anchor = AbsoluteAnchor{};
  EXPECT_EQ(check_message(all_wrong), "invalid chart: invalid picture format");
}

TEST(Pictures, DefaultNames) {
  Workbook workbook;
  ASSERT_TRUE(append_picture(workbook, 0, picture_with(0)));
  Picture named = picture_with(0);
  named.name = "Logo";
  ASSERT_TRUE(append_picture(workbook, 0, named));
  // Id 1 is taken by the first picture, so this one gets 3, and its default name follows the id it
  // received, not the one it asked for.
  ASSERT_TRUE(append_picture(workbook, 0, picture_with(1)));
  std::vector<std::string> names;
  for (const Picture& picture : sheet_pictures(workbook, 0))
    names.push_back(picture.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Picture 1", "Logo", "Picture 3"}));

  // Ids given in the list are reserved before fresh ones are handed out. The largest is 4, so the
  // first picture becomes 5 and the named one 6, though it keeps its name.
  ASSERT_TRUE(set_sheet_pictures(workbook, 0, {picture_with(0), named, picture_with(4)}));
  names.clear();
  for (const Picture& picture : sheet_pictures(workbook, 0))
    names.push_back(picture.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Picture 5", "Logo", "Picture 4"}));
}

TEST(Pictures, IdsAndOrder) {
  Workbook workbook;
  EXPECT_EQ(append_picture(workbook, 0, picture_with(0)), 1u);
  EXPECT_EQ(append_picture(workbook, 0, picture_with(0)), 2u);
  // Appending replaces an id already in use with a fresh one, while a free id such as 9 is kept.
  // Storing a whole list refuses repeated ids instead.
  EXPECT_EQ(append_picture(workbook, 0, picture_with(1)), 3u);
  EXPECT_EQ(append_picture(workbook, 0, picture_with(9)), 9u);
  EXPECT_FALSE(append_picture(workbook, 5, picture_with(0)));
  EXPECT_FALSE(append_picture(workbook, 0, picture_with(0, AbsoluteAnchor{0, 0, -1, 0})));
  EXPECT_EQ(ids(workbook), (std::vector<std::uint32_t>{1, 2, 3, 9}));

  // A value of false means that nothing moved, either because the picture is already in front or
  // because the id is unknown. An unknown sheet is an error instead, so the check for sheet 4
  // below tests for the absence of a value.
  EXPECT_EQ(reorder_picture(workbook, 0, 9, PictureOrder::front), false);
  EXPECT_EQ(reorder_picture(workbook, 0, 9, PictureOrder::forward), false);
  EXPECT_EQ(reorder_picture(workbook, 0, 42, PictureOrder::back), false);
  EXPECT_EQ(reorder_picture(workbook, 0, 9, PictureOrder::back), true);
  EXPECT_EQ(ids(workbook), (std::vector<std::uint32_t>{9, 1, 2, 3}));
  // Moving 1 forward turns 9, 1, 2, 3 into 9, 2, 1, 3. Moving 3 backward then gives 9, 2, 3, 1.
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

TEST(DrawingIds, FreshIdsNeverWrapToNone) {
  Workbook workbook;
  const SheetId sheet = 0;
  // One past the largest id would wrap to 0, which means "no id". Numbering then falls back to the
  // smallest free ids: 1 is taken by the third picture, so the two open ones become 2 and 3.
  ASSERT_TRUE(set_sheet_pictures(workbook, sheet,
                                 {picture_with(4294967295u), picture_with(0), picture_with(1),
                                  picture_with(0)}));
  const auto& pictures = sheet_pictures(workbook, sheet);
  EXPECT_EQ(pictures[1].id, 2u);
  EXPECT_EQ(pictures[3].id, 3u);
  EXPECT_EQ(pictures[1].name, "Picture 2");
  auto appended = append_picture(workbook, sheet, picture_with(0));
  ASSERT_TRUE(appended);
  EXPECT_EQ(*appended, 4u);

  // Charts are numbered apart from pictures: the sheet already has a picture with id 1, yet the
  // chart still receives 1.
  ChartObject kept{0, "", AbsoluteAnchor{0, 0, 1, 1}, std::nullopt, {}};
  ChartObject last = kept;
  last.id = 4294967295u;
  ASSERT_TRUE(set_sheet_charts(workbook, sheet, {last, kept}));
  EXPECT_EQ(workbook.sheet_model(sheet).charts[1].id, 1u);
  EXPECT_EQ(workbook.sheet_model(sheet).charts[1].name, "Chart 1");
  EXPECT_EQ(add_chart(workbook, sheet, kept), 2u);
}

TEST(DrawingIds, StoringRefusesTheFirstBadRecordAndKeepsTheOldList) {
  Workbook workbook;
  const SheetId sheet = 0;
  ASSERT_TRUE(set_sheet_pictures(workbook, sheet, {picture_with(7)}));
  Picture offside = picture_with(0);
  offside.anchor = OneCellAnchor{{0, -1, 0, 0}, 1, 1};
  // The repeated id in the second record is reported, not the bad anchor in the third, so records
  // are judged in list order and the first failure ends the work.
  auto refused = set_sheet_pictures(workbook, sheet, {picture_with(2), picture_with(2), offside});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid chart: duplicate picture id 2");
  EXPECT_EQ(sheet_pictures(workbook, sheet).size(), 1u);

  ChartObject chart{5, "", AbsoluteAnchor{0, 0, 1, 1}, std::nullopt, {}};
  auto twice = set_sheet_charts(workbook, sheet, {chart, chart});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message(), "invalid chart: duplicate chart id 5");
  // The width of -1 makes this invalid, since a negative position alone is accepted.
  chart.anchor = AbsoluteAnchor{-4, -4, -1, 1};
  auto negative = set_sheet_charts(workbook, sheet, {chart});
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().message(), "invalid chart: invalid anchor");
  EXPECT_TRUE(workbook.sheet_model(sheet).charts.empty());
}

}  // namespace
}  // namespace norva::model
