/*
 * Turns the hyperlink records of one sheet into model links and hands them to the workbook in a
 * single batch. A record whose range does not parse, or that names no target, becomes a warning
 * and is skipped while the rest go on. The warnings go back to the caller in the order they arose.
 */
#include "norva/xlsx/hyperlinks.hpp"

#include <algorithm>

#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/annotations.hpp"

namespace norva::xlsx {

std::vector<ooxml::PendingWarning> read_hyperlinks(const ooxml::Package& package,
                                                   model::Workbook& workbook,
                                                   formula::SheetId sheet,
                                                   const ooxml::PartName& sheet_part,
                                                   std::span<const PendingHyperlink> pending) {
  std::vector<ooxml::PendingWarning> warnings;
  const ooxml::Relationships* relationships = ooxml::part_relationships(package, sheet_part);
  std::vector<model::Hyperlink> links;
  for (const PendingHyperlink& record : pending) {
    const std::string ref = record.ref.value_or("");
    const std::optional<model::CellRect> rect = ooxml::parse_a1_range(ref);
    if (!rect) {
      warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.link.badRange"), "range", ref));
      continue;
    }
    // The result stays null when the sheet has no relationships, the record has no id, or the
    // lookup finds nothing. Such a record can still become a link inside the workbook through its
    // location below.
    const ooxml::Relationship* link =
        relationships && record.id ? ooxml::find_relationship(*relationships, *record.id) : nullptr;
    model::Hyperlink out;
    if (link) {
      std::string target = link->target;
      // The location becomes the fragment: target "book.xlsx" with location "Sheet1!A1" is parsed
      // as "book.xlsx#Sheet1!A1".
      if (record.location && !record.location->empty()) target.append("#").append(*record.location);
      out.target = model::parse_link_target(target);
    } else if (record.location) {
      out.target = model::LocationTarget{*record.location};
    } else {
      warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.link.noTarget"), "range", ref));
      continue;
    }
    out.r0 = rect->r0;
    out.c0 = rect->c0;
    out.r1 = rect->r1;
    out.c1 = rect->c1;
    out.display = record.display;
    out.tooltip = record.tooltip;
    links.push_back(std::move(out));
  }
  // A failure here adds one warning for the whole batch, carrying the error's message instead of a
  // range.
  if (auto added = model::add_hyperlinks(workbook, sheet, std::move(links)); !added)
    warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.link.dropped"), "error", added.error().message()));
  return warnings;
}

}  // namespace norva::xlsx
