/*
 * Fixes the exact message of the package and read errors, byte for byte. Other tests compare
 * against the same texts, so a changed wording here breaks them too. Each table pairs an error
 * made by its factory with the text it must give, and one loop per table compares them.
 */
#include "norva/fmt_ooxml/error.hpp"

#include <gtest/gtest.h>

namespace norva::ooxml {
namespace {

TEST(Errors, FixedTexts) {
  const std::pair<PackageError, std::string> package_errors[] = {
      {PackageError::zip("no end of central directory"), "zip error: no end of central directory"},
      {PackageError::xml("/xl/workbook.xml", XmlError{"bare '&' at offset 3"}),
       "xml error in /xl/workbook.xml: bare '&' at offset 3"},
      {PackageError::invalid_part_name("/xl/", "must not end with '/'"), "invalid part name /xl/: must not end with '/'"},
      {PackageError::missing_content_types(), "package has no [Content_Types].xml"},
      {PackageError::no_content_type("/xl/a.bin"), "no content type for part /xl/a.bin"},
      {PackageError::duplicate_part("/xl/a.xml"), "duplicate part /xl/a.xml"},
      {PackageError::malformed("/_rels/.rels", "Relationship without Id/Type/Target"),
       "malformed /_rels/.rels: Relationship without Id/Type/Target"},
      {PackageError::io("CRC mismatch in entry a"), "i/o error: CRC mismatch in entry a"},
  };
  for (const auto& [error, text] : package_errors) {
    EXPECT_EQ(error.message(), text);
    // Wrapping a PackageError in a ReadError adds no prefix, so a caller sees the same text at
    // both levels.
    EXPECT_EQ(ReadError::package(error).message(), text);
  }
  // xml_error_in gives the same form as PackageError::xml. The model error passes through
  // unchanged as well, so its expected text is taken from the model error itself and follows any
  // change of wording there.
  const std::pair<ReadError, std::string> read_errors[] = {
      {xml_error_in("/xl/worksheets/sheet1.xml", XmlError{"end tag mismatch"}),
       "xml error in /xl/worksheets/sheet1.xml: end tag mismatch"},
      {ReadError::missing_part("/xl/workbook.xml"), "missing part: /xl/workbook.xml"},
      {ReadError::malformed("/xl/workbook.xml", "no worksheets"), "malformed /xl/workbook.xml: no worksheets"},
      {ReadError::unsupported("date1904"), "unsupported: date1904"},
      {ReadError::model(model::ModelError::plain(model::ModelErrorKind::LastVisibleSheet)),
       model::ModelError::plain(model::ModelErrorKind::LastVisibleSheet).message()},
      {ReadError::io("disk full"), "i/o error: disk full"},
  };
  for (const auto& [error, text] : read_errors) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace norva::ooxml
