/*
 * Collects sheets, markup and relationships through chained setters and turns them into the bytes
 * of an .xlsx file in one last step. The setters only store what they are given. bytes() then
 * numbers the sheets by position, writes the parts and links them by relationships, so the order
 * of the sheet calls decides the tab order and the ids. Text goes into the XML as it stands:
 * callers escape names and attribute values themselves, and malformed markup reaches the package
 * unchanged.
 */
#pragma once
// Small .xlsx packages built in the tests, part by part, through the package writer.

#include <string>
#include <vector>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/platform/bytes.hpp"
#include "norva/xlsx/rel_types.hpp"

namespace norva::xlsx::testing {

inline constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

class WorkbookFixture {
 public:
  // A worksheet whose part holds `body` inside <worksheet>; `attrs` go on its <sheet> element.
  WorkbookFixture& sheet(std::string name, std::string body, std::string attrs = "") {
    sheets_.push_back({std::move(name), std::move(body), std::move(attrs), false});
    return *this;
  }
  // A chart sheet whose part holds `body` inside <chartsheet>.
  WorkbookFixture& chart_sheet(std::string name, std::string body) {
    sheets_.push_back({std::move(name), std::move(body), "", true});
    return *this;
  }
  // Markup put inside <workbook> after <sheets>.
  WorkbookFixture& workbook_xml(std::string xml) {
    workbook_extra_ += xml;
    return *this;
  }
  // Attributes put on <workbook>, each with its leading space.
  WorkbookFixture& workbook_attrs(std::string attrs) {
    workbook_attrs_ = std::move(attrs);
    return *this;
  }
  // A whole element, placed ahead of the sheets element. A second call replaces the first, whereas
  // workbook_xml appends.
  WorkbookFixture& workbook_pr(std::string xml) {
    workbook_pr_ = std::move(xml);
    return *this;
  }
  // The full text of the part, root element included. While it is empty, neither the part nor its
  // relationship is written.
  WorkbookFixture& shared_strings(std::string xml) {
    shared_strings_ = std::move(xml);
    return *this;
  }
  WorkbookFixture& styles(std::string xml) {
    styles_ = std::move(xml);
    return *this;
  }
  // A further relationship of the workbook part.
  WorkbookFixture& workbook_rel(std::string id, std::string type, std::string target,
                                bool external = false) {
    extra_rels_.push_back({std::move(id), std::move(type), std::move(target), external});
    return *this;
  }
  // The name is the absolute one, such as "/xl/comments1.xml", and must parse as a part name.
  // Nothing points to the part until workbook_rel or sheet_rel adds a relationship to it.
  WorkbookFixture& part(std::string name, std::string content_type, std::string data) {
    extra_parts_.push_back({std::move(name), std::move(content_type), std::move(data)});
    return *this;
  }
  // `sheet` is the zero-based position among all sheets, chart sheets counted. The source path is
  // built under worksheets, so the position must be that of a worksheet.
  WorkbookFixture& sheet_rel(std::size_t sheet, std::string id, std::string type,
                             std::string target, bool external = false) {
    sheet_rels_.push_back({sheet, {std::move(id), std::move(type), std::move(target), external}});
    return *this;
  }

  // Builds everything from the stored fields and changes none of them, so it can be called again,
  // or after further setters.
  platform::Bytes bytes() const {
    ooxml::Package package;
    package.default_types = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                             {"xml", "application/xml"}};
    auto name = [](std::string_view text) { return *ooxml::part_name_from_str(text); };
    std::string workbook = "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" +
                           std::string(kRelNs) + "\"" + workbook_attrs_ + ">" + workbook_pr_ + "<sheets>";
    ooxml::Relationships workbook_rels;
    // One counter serves both kinds of sheet for the id, the sheetId and the part number. A
    // worksheet followed by a chart sheet gives rId1 with worksheets/sheet1.xml and rId2 with
    // chartsheets/sheet2.xml.
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
      const std::string id = "rId" + std::to_string(i + 1);
      const bool chart = sheets_[i].chart;
      const std::string element = chart ? "chartsheet" : "worksheet";
      const std::string target = (chart ? "chartsheets/sheet" : "worksheets/sheet") + std::to_string(i + 1) + ".xml";
      workbook += "<sheet name=\"" + sheets_[i].name + "\" sheetId=\"" + std::to_string(i + 1) +
                  "\" r:id=\"" + id + "\"" + sheets_[i].attrs + "/>";
      // The target is relative to the folder of the workbook part, hence no "/xl/" here, while the
      // part name just below needs it.
      workbook_rels.push_back({id, std::string(chart ? kChartsheetRelType : kWorksheetRelType), target, false});
      ooxml::put_part(package, name("/xl/" + target),
                      "application/vnd.openxmlformats-officedocument.spreadsheetml." + element + "+xml",
                      "<" + element + " xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" +
                          std::string(kRelNs) + "\">" + sheets_[i].body + "</" + element + ">");
    }
    workbook += "</sheets>" + workbook_extra_ + "</workbook>";
    ooxml::put_part(package, name("/xl/workbook.xml"),
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                    workbook);
    if (!shared_strings_.empty()) {
      ooxml::put_part(package, name("/xl/sharedStrings.xml"),
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                      shared_strings_);
      // The letter keeps this id apart from the numbered ids of the sheets, however many there
      // are. An id passed to workbook_rel has to differ from both sorts.
      workbook_rels.push_back({"rIdS", std::string(kSharedStringsRelType), "sharedStrings.xml", false});
    }
    if (!styles_.empty()) {
      ooxml::put_part(package, name("/xl/styles.xml"),
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml", styles_);
      workbook_rels.push_back({"rIdT", std::string(kStylesRelType), "styles.xml", false});
    }
    for (const Rel& rel : extra_rels_)
      workbook_rels.push_back({rel.id, rel.type, rel.target, rel.external});
    for (const Extra& extra : extra_parts_) ooxml::put_part(package, name(extra.name), extra.type, extra.data);
    // The list already stored for the sheet is copied first, so that a second relationship of one
    // sheet joins the first.
    for (const auto& [sheet, rel] : sheet_rels_) {
      const auto source = name("/xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml");
      ooxml::Relationships list;
      if (const ooxml::Relationships* existing = ooxml::part_relationships(package, source)) list = *existing;
      list.push_back({rel.id, rel.type, rel.target, rel.external});
      ooxml::put_part_relationships(package, source, std::move(list));
    }
    // Comes after the sheets, strings, styles and further relationships, because each of them adds
    // to this list, which is moved away here.
    ooxml::put_part_relationships(package, name("/xl/workbook.xml"), std::move(workbook_rels));
    ooxml::root_relationships(package).push_back(
        {"rId1", std::string(ooxml::kOfficeDocumentRelType), "xl/workbook.xml", false});
    return *ooxml::write_package(package);
  }

 private:
  // `chart` picks the element, the folder, the content type and the relationship type together.
  struct Sheet {
    std::string name, body, attrs;
    bool chart = false;
  };
  struct Rel {
    std::string id, type, target;
    bool external = false;
  };
  struct Extra {
    std::string name, type, data;
  };
  std::vector<Sheet> sheets_;
  std::string workbook_attrs_;
  std::string workbook_pr_;
  std::string workbook_extra_;
  std::string shared_strings_;
  std::string styles_;
  std::vector<Rel> extra_rels_;
  std::vector<Extra> extra_parts_;
  std::vector<std::pair<std::size_t, Rel>> sheet_rels_;
};

// Makes a body for sheet() out of bare rows.
inline std::string sheet_data(std::string rows) { return "<sheetData>" + rows + "</sheetData>"; }

}  // namespace norva::xlsx::testing
