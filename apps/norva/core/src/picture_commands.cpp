// The picture commands: each stores a changed copy of the sheet's picture list through the
// model's checks and answers with the old list as its inverse.

#include <algorithm>
#include <utility>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/geometry.hpp"
#include "norva/model_sheet/picture.hpp"

namespace norva::core {

using namespace commands;

namespace {

// The model readers below that need a read path are all handed this one. It lives at namespace
// scope, so the captureless lambdas in the descriptions can name it directly.
const json::ReadPath kBuffered = json::ReadPath::buffered();

// A description takes a reader with the value as its only argument, so this binds the path.
// read_pictures passes it on for the elements of a list.
json::Result<model::Picture> read_picture(const json::Value& value) {
  return model::read_picture(value, kBuffered);
}
json::Result<std::vector<model::Picture>> read_pictures(const json::Value& value) {
  return json::read_list<model::Picture>(value, read_picture);
}
json::Result<model::ChartAnchor> read_anchor(const json::Value& value) {
  return model::read_chart_anchor(value, kBuffered);
}
// An empty function object, so a constexpr description can hold it by value. The anchor, crop,
// line and format writers below have the same shape.
struct PictureWriter {
  void operator()(json::Writer& out, const model::Picture& picture) const {
    model::write_picture_json(out, picture);
  }
};
struct AnchorWriter {
  void operator()(json::Writer& out, const model::ChartAnchor& anchor) const {
    model::write_chart_anchor_json(out, anchor);
  }
};

// Carries a whole picture list, because this record is the inverse of every command here, its own
// included.
constexpr json::Struct kRestorePictures{
    "struct variant NorvaCommand::RestorePictures",
    json::required("sheet", &RestorePictures::sheet),
    json::required("pictures", &RestorePictures::pictures, &read_pictures)};
constexpr json::Struct kAddPicture{
    "struct variant NorvaCommand::AddPicture", json::required("sheet", &AddPicture::sheet),
    json::required("picture", &AddPicture::picture, &read_picture).written_by(PictureWriter{})};
constexpr json::Struct kSetPictureAnchor{
    "struct variant NorvaCommand::SetPictureAnchor",
    json::required("sheet", &SetPictureAnchor::sheet), json::required("id", &SetPictureAnchor::id),
    json::required("anchor", &SetPictureAnchor::anchor, &read_anchor).written_by(AnchorWriter{})};
constexpr json::Struct kRemovePicture{"struct variant NorvaCommand::RemovePicture",
                                      json::required("sheet", &RemovePicture::sheet),
                                      json::required("id", &RemovePicture::id)};
constexpr json::Struct kReorderPicture{
    "struct variant NorvaCommand::ReorderPicture", json::required("sheet", &ReorderPicture::sheet),
    json::required("id", &ReorderPicture::id),
    json::required("to", &ReorderPicture::to,
                   [](const json::Value& value) {
                     // Reading and writing share picture_order_names, so a written order is a name
                     // that the reader knows.
                     return json::read_enum<model::PictureOrder>(value, model::picture_order_names,
                                                                 kBuffered);
                   })
        .written_by(json::NameWriter<model::PictureOrder>{model::picture_order_names})};

struct CropWriter {
  void operator()(json::Writer& out, const model::Crop& crop) const {
    model::write_crop_json(out, crop);
  }
};
struct LineWriter {
  void operator()(json::Writer& out, const model::PictureLine& line) const {
    model::write_picture_line_json(out, line);
  }
};
// A missing field means "keep what the picture has". Since a missing line already says that,
// taking the line away needs its own flag, noLine.
constexpr json::Struct kPictureFormat{
    "struct PictureFormat",
    json::optional("name", &PictureFormat::name).unless_none(),
    json::optional("descr", &PictureFormat::descr).unless_none(),
    json::optional("placement", &PictureFormat::placement,
                   json::EnumOnPath<model::EditAs>{model::edit_as_names})
        .unless_none()
        .written_by(json::NameWriter<model::EditAs>{model::edit_as_names}),
    json::optional("crop", &PictureFormat::crop, &model::read_crop)
        .unless_none()
        .written_by(CropWriter{}),
    json::optional("line", &PictureFormat::line, &model::read_picture_line)
        .unless_none()
        .written_by(LineWriter{}),
    json::defaulted("noLine", &PictureFormat::no_line).unless_false(),
    json::optional("transparency", &PictureFormat::transparency).unless_none()};
// Goes through the same description that reads the nested record, so a field added to
// kPictureFormat is covered in both directions.
struct FormatWriter {
  void operator()(json::Writer& out, const PictureFormat& format) const {
    kPictureFormat.write(out, format);
  }
};
constexpr json::Struct kSetPictureFormat{
    "struct variant NorvaCommand::SetPictureFormat",
    json::required("sheet", &SetPictureFormat::sheet), json::required("id", &SetPictureFormat::id),
    json::required("format", &SetPictureFormat::format,
                   [](const json::Value& value) {
                     return json::read_record(kPictureFormat, value, kBuffered);
                   })
        .written_by(FormatWriter{})};

CoreError model_failure(model::ModelError error) { return CoreError(std::move(error)); }

// Answers with a list the caller owns, which later changes to the sheet do not touch. Call it
// before the change: the result becomes the inverse. A sheet that fails the check is reported
// before its pictures are looked up.
CoreResult<std::vector<model::Picture>> pictures_before(const model::Workbook& workbook,
                                                        SheetId sheet) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  return model::sheet_pictures(workbook, sheet);
}

// Call this only once the change has succeeded. `before` is moved into the inverse, so the caller
// must be done with it.
CommandOutcome picture_outcome(SheetId sheet, std::vector<model::Picture> before) {
  Patch patch;
  // The patch names the sheet and carries no pictures. When patches are merged, a sheet named by
  // several picture commands is still listed once.
  patch.picture_sheets.push_back(sheet);
  return CommandOutcome{NorvaCommand{RestorePictures{sheet, std::move(before)}}, std::move(patch)};
}

// Stores `pictures` in place of `before` through the model's checks.
CoreResult<CommandOutcome> store_pictures(ExecContext& ctx, SheetId sheet,
                                          std::vector<model::Picture> before,
                                          std::vector<model::Picture> pictures) {
  // On failure no outcome is made, so the caller gets neither an inverse nor a patch for a change
  // that was refused.
  if (auto set = model::set_sheet_pictures(ctx.workbook(), sheet, std::move(pictures)); !set) {
    return std::unexpected(model_failure(std::move(set.error())));
  }
  return picture_outcome(sheet, std::move(before));
}

// The position of picture `id` in the list, or "invalid range" when no picture has it.
CoreResult<std::size_t> picture_index(const std::vector<model::Picture>& pictures,
                                      std::uint32_t id) {
  // Answers with an index, not an iterator, because callers search the old list and then edit a
  // copy of it, where the same index names the same picture. With ids 7, 3, 9, looking for 9 gives
  // 2.
  auto found = std::ranges::find(pictures, id, &model::Picture::id);
  if (found == pictures.end()) return std::unexpected(model::ModelError::invalid_range());
  return static_cast<std::size_t>(found - pictures.begin());
}

}  // namespace

// Each command type is paired here with its description above. The pairs must match, since a
// description's member pointers belong to one command type.
NORVA_COMMAND_FIELDS(RestorePictures, kRestorePictures)
NORVA_COMMAND_FIELDS(AddPicture, kAddPicture)
NORVA_COMMAND_FIELDS(SetPictureAnchor, kSetPictureAnchor)
NORVA_COMMAND_FIELDS(RemovePicture, kRemovePicture)
NORVA_COMMAND_FIELDS(ReorderPicture, kReorderPicture)
NORVA_COMMAND_FIELDS(SetPictureFormat, kSetPictureFormat)

CoreResult<CommandOutcome> Descriptor<RestorePictures>::apply(ExecContext& ctx,
                                                              const RestorePictures& command) {
  // The inverse of a restore is another restore. Putting back {1, 2} over {1} answers with a
  // restore of {1}, so undo and redo can alternate without end.
  auto before = pictures_before(ctx.workbook(), command.sheet);
  if (!before) return std::unexpected(std::move(before.error()));
  // The list may come from a request: it is checked as a whole before it replaces the old one.
  return store_pictures(ctx, command.sheet, std::move(*before), command.pictures);
}

// The model appends to the sheet's own list here, without store_pictures, so the old list has to
// be taken first. The inverse puts that list back whole and needs no id for the new picture.
CoreResult<CommandOutcome> Descriptor<AddPicture>::apply(ExecContext& ctx,
                                                         const AddPicture& command) {
  auto before = pictures_before(ctx.workbook(), command.sheet);
  if (!before) return std::unexpected(std::move(before.error()));
  if (auto added = model::append_picture(ctx.workbook(), command.sheet, command.picture); !added) {
    return std::unexpected(model_failure(std::move(added.error())));
  }
  return picture_outcome(command.sheet, std::move(*before));
}

CoreResult<CommandOutcome> Descriptor<SetPictureAnchor>::apply(ExecContext& ctx,
                                                               const SetPictureAnchor& command) {
  auto before = pictures_before(ctx.workbook(), command.sheet);
  if (!before) return std::unexpected(std::move(before.error()));
  auto index = picture_index(*before, command.id);
  if (!index) return std::unexpected(std::move(index.error()));
  // The edit is made on a copy because *before must reach the inverse unchanged. The index found
  // in *before holds for the copy, which keeps the order.
  std::vector<model::Picture> pictures = *before;
  pictures[*index].anchor = command.anchor;
  return store_pictures(ctx, command.sheet, std::move(*before), std::move(pictures));
}

CoreResult<CommandOutcome> Descriptor<RemovePicture>::apply(ExecContext& ctx,
                                                            const RemovePicture& command) {
  auto before = pictures_before(ctx.workbook(), command.sheet);
  if (!before) return std::unexpected(std::move(before.error()));
  std::vector<model::Picture> pictures = *before;
  // The erase doubles as the lookup: a count of zero means no picture had the id, and the command
  // fails before anything is stored. From ids 4, 5, 6, removing 5 stores 4, 6, while removing 8 is
  // an invalid range.
  if (std::erase_if(pictures, [&](const model::Picture& p) { return p.id == command.id; }) == 0) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  return store_pictures(ctx, command.sheet, std::move(*before), std::move(pictures));
}

// Each given part replaces the picture's; a placement first turns an anchor that does not follow
// cells into a two-cell anchor over the same pixels.
CoreResult<CommandOutcome> Descriptor<SetPictureFormat>::apply(ExecContext& ctx,
                                                               const SetPictureFormat& command) {
  auto before = pictures_before(ctx.workbook(), command.sheet);
  if (!before) return std::unexpected(std::move(before.error()));
  auto index = picture_index(*before, command.id);
  if (!index) return std::unexpected(std::move(index.error()));
  std::vector<model::Picture> pictures = *before;
  // This reference points into `pictures`, so the list must not grow or shrink while the parts are
  // set, and the reference must not be used after the list is moved at the end.
  model::Picture& picture = pictures[*index];
  const PictureFormat& format = command.format;
  // The tests on the optional parts ask whether a part was given, not what it holds, so a given
  // but empty name still overwrites the old one.
  if (format.name) picture.name = *format.name;
  if (format.descr) picture.descr = *format.descr;
  if (format.placement) {
    // A picture already on a two-cell anchor keeps it exactly, and only its placement changes
    // below.
    if (!std::holds_alternative<model::TwoCellAnchor>(picture.anchor)) {
      // The conversion needs the sheet: the present anchor is first resolved to a position on it,
      // and that position is then expressed as cells. Both steps must use the same sheet.
      const model::SheetModel& sheet = ctx.workbook().sheet_model(command.sheet);
      picture.anchor = model::absolute_to_two_cell_anchor(
          sheet, model::anchor_position(sheet, picture.anchor));
    }
    // Set for either kind of anchor, after the conversion, so the placement always ends up beside
    // a two-cell anchor.
    picture.edit_as = *format.placement;
  }
  if (format.crop) picture.crop = *format.crop;
  // noLine wins when a line is given as well. With neither, the picture keeps the line it had.
  if (format.no_line) {
    picture.line.reset();
  } else if (format.line) {
    picture.line = *format.line;
  }
  if (format.transparency) picture.transparency = *format.transparency;
  // Everything up to here changed only the copy. The parts reach the sheet together, and a
  // combination the model refuses fails as one command.
  return store_pictures(ctx, command.sheet, std::move(*before), std::move(pictures));
}

// An id that no picture has moves nothing and is no error.
CoreResult<CommandOutcome> Descriptor<ReorderPicture>::apply(ExecContext& ctx,
                                                             const ReorderPicture& command) {
  // Unlike the anchor, remove and format commands, this one does not look for the id. With an
  // unknown id it still answers with an outcome: the patch names the sheet, and the inverse holds
  // the same list the sheet already has.
  auto before = pictures_before(ctx.workbook(), command.sheet);
  if (!before) return std::unexpected(std::move(before.error()));
  // The model reorders the sheet's own list, so the earlier order survives only in `before`.
  if (auto moved = model::reorder_picture(ctx.workbook(), command.sheet, command.id, command.to);
      !moved) {
    return std::unexpected(model_failure(std::move(moved.error())));
  }
  return picture_outcome(command.sheet, std::move(*before));
}

}  // namespace norva::core
