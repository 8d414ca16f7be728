#pragma once
// Slicer caches and slicers in a package: the cache parts the workbook part lists in its
// extension list (with a "#N/A" defined name each), the slicer parts a worksheet relates and
// lists in its own, and each slicer's frame in the sheet's drawing, which gives its position.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/comments.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/later_parts.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kSlicerCacheRelType =
    "http://schemas.microsoft.com/office/2007/relationships/slicerCache";
inline constexpr std::string_view kSlicerRelType =
    "http://schemas.microsoft.com/office/2007/relationships/slicer";
inline constexpr std::string_view kSlicerCacheContentType = "application/vnd.ms-excel.slicerCache+xml";
inline constexpr std::string_view kSlicerContentType = "application/vnd.ms-excel.slicer+xml";
// What one read takes of a file's slicer caches and slicers; the rest is dropped with a warning.
inline constexpr std::size_t kMaxSlicerCaches = 4096;
inline constexpr std::size_t kMaxSlicers = 4096;

// True when the slicer's cache has a table source; a slicer without its cache is of pivot kind.
bool is_table_slicer(const model::Workbook& workbook, const model::Slicer& slicer);
// One slicer's frame inside the anchor element the drawing writer opened.
void write_slicer_frame(ooxml::XmlWriter& writer, const model::Slicer& slicer, bool table_kind,
                        std::uint64_t object_id);
// The worksheet's `extLst` entries for its pivot-kind and table-kind slicer parts.
void write_sheet_slicer_lists(ooxml::XmlWriter& writer,
                              const std::array<std::optional<std::string>, 2>& ids);

// A worksheet as the slicer reader sees it.
struct SlicerSheet {
  std::string name;
  formula::SheetId id = 0;
  ooxml::PartName part;
};

// The ASCII-lower-cased names of the readable slicer cache parts, whose "#N/A" defined names a
// read leaves out.
std::set<std::string> read_slicers(const ooxml::Package& package, const ooxml::PartName& workbook_part,
                                   std::span<const std::string> relationship_ids);

// Everything the slicer read takes besides the package and the workbook.
struct SlicerReadInput {
  const ooxml::PartName& workbook_part;
  std::span<const std::string> relationship_ids;
  std::span<const SlicerSheet> worksheets;
  // Every sheet in workbook order, as the writer numbers them for a pivot table's `tabId`.
  std::span<const std::optional<formula::SheetId>> tab_sheets;
  const std::map<formula::SheetId, std::vector<SlicerFrame>>& frames;
  const MarkRead& mark_read;
};
// Reads the cache parts and every worksheet's slicer parts and installs what the model accepts;
// what it refuses is dropped with a warning, never failing the read.
std::vector<ooxml::PendingWarning> read_slicer_caches(const ooxml::Package& package,
                                                      model::Workbook& workbook,
                                                      const SlicerReadInput& input);

}  // namespace norva::xlsx
