#pragma once
// Pivot caches and pivot tables in .xlsx packages: the cache definition and records parts, the
// pivot table definition part with the program's own data-field extension, their export numbering
// and the import road that keeps caches and tables the model cannot carry read-only.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/pivot/records.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/comments.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kPivotCacheDefinitionRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition";
inline constexpr std::string_view kPivotCacheRecordsRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheRecords";
inline constexpr std::string_view kPivotTableRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable";
inline constexpr std::string_view kPivotCacheDefinitionType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
inline constexpr std::string_view kPivotCacheRecordsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";
inline constexpr std::string_view kPivotTableType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
// The program's own data-field extension: a distinct count has no spelling of its own.
inline constexpr std::string_view kOwnPivotExtUri = "{7B1C5D2E-6A3F-4E8B-9C0D-2F4A6B8C1E35}";
inline constexpr std::string_view kOwnPivotNamespace = "https://velmora.invalid/xlsx/2026/pivot";

// Item and date spellings shared by the cache, records and table parts.
std::string format_xml_date(double serial);
std::optional<double> parse_xml_date(std::string_view text);
void write_cache_item(ooxml::XmlWriter& writer, const model::PivotItem& item, bool date);
// The id the styles part gives the code: built-in ids, then 164 + the position among the cell
// styles' other codes; none when no style uses it.
std::optional<std::uint32_t> number_format_id(const model::StyleTable& styles, std::string_view code);

// The pivot tables of every sheet, tab order, that read the cache.
std::vector<const model::PivotTable*> tables_on_cache(const model::Workbook& workbook,
                                                      std::uint32_t cache_id);
// The fields of the cache that pivot-source slicer caches show, ascending.
std::set<std::uint32_t> slicer_fields_on_cache(const model::Workbook& workbook, std::uint32_t cache_id);
// Whether the field's values go to the records part as indices into its shared items.
bool field_uses_shared_items(const model::PivotCache& cache, std::span<const model::PivotTable* const> tables,
                             const std::set<std::uint32_t>& slicer_fields, std::uint32_t field);
std::string write_pivot_cache_definition(const model::PivotCache& cache,
                                         const model::Workbook& workbook,
                                         std::span<const model::PivotTable* const> tables,
                                         const std::set<std::uint32_t>& slicer_fields);
std::string write_pivot_cache_records(const model::PivotCache& cache,
                                      std::span<const model::PivotTable* const> tables,
                                      const std::set<std::uint32_t>& slicer_fields);
std::string write_pivot_table(const model::StyleTable& styles, const model::PivotTable& table,
                              const model::PivotCache& cache, const model::PivotOutput& output);

// A kept part is written only when it is one well-formed element of the expected root.
bool kept_part_fits(std::string_view xml, std::string_view root);
// The root's relationships-namespace id set to "rId1", whatever its prefix and quotes; the text
// unchanged when the root has none or is not a well-formed `pivotCacheDefinition`.
std::string splice_records_id(std::string xml);

// Reading.
struct PivotCacheEntry {
  std::uint32_t cache_id = 0;
  std::string relationship_id;
};
struct PivotSheet {
  std::string name;
  formula::SheetId id = 0;
  ooxml::PartName part;
};
// Replaces the workbook's caches by those the workbook part lists, puts each sheet's tables on
// it and refreshes the caches marked for it. The records parts' bytes are released once read.
std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read_pivots(
    ooxml::Package& package, const ooxml::PartName& workbook_part, model::Workbook& workbook,
    std::span<const PivotCacheEntry> caches, const std::map<std::uint32_t, std::string>& number_formats,
    std::span<const PivotSheet> sheets, const MarkRead& mark_read);

}  // namespace norva::xlsx
