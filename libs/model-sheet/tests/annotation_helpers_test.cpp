/*
 * Pins the results of the stateless annotation helpers: name lookups, ids hashed from text,
 * mention scanning, link targets to and from URL text, and record checks. Ids are mostly compared
 * with a fresh guid_from_text_hash call, so the literal for "abc" is what holds the hash itself in
 * place. Only the last test needs a workbook, because a HYPERLINK formula's target comes from its
 * computed argument.
 */
#include "norva/model_sheet/annotation_helpers.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(AnnotationHelpers, BuiltinAndGroupNames) {
  EXPECT_EQ(parse_xlnm_builtin_name("_xlnm.print_area"), BuiltinName::PrintArea);
  EXPECT_EQ(parse_xlnm_builtin_name("_XLNM.Print_Area"), BuiltinName::PrintArea);
  EXPECT_EQ(parse_xlnm_builtin_name("_xlnm.sheet_title"), BuiltinName::SheetTitle);
  // Letter case is ignored, but the prefix is required and the rest must match to its end.
  for (std::string_view none : {"_xlnm.Print_Area2", "_xlnm.", "Print_Area", ""}) {
    EXPECT_EQ(parse_xlnm_builtin_name(none), std::nullopt) << none;
  }
  EXPECT_EQ(date_group_by_from_xlsx_name("quarters"), DateGroupBy::quarters);
  // Unlike the built-in names above, this lookup is case-sensitive.
  EXPECT_EQ(date_group_by_from_xlsx_name("Months"), std::nullopt);
}

TEST(AnnotationHelpers, Identifiers) {
  EXPECT_EQ(guid_from_text_hash("abc"), "{E71FA219-0541-474B-8B7E-BB2D468F71E6}");
  const std::string empty = guid_from_text_hash("");
  EXPECT_EQ(empty.substr(0, 15), "{CBF29CE4-8422-");
  // Index 15 is the first digit of the third group, after a brace, 8 digits, a hyphen, 4 digits
  // and a hyphen. The full length is 32 digits, 4 hyphens and 2 braces: 38.
  EXPECT_EQ(empty.substr(15, 4), "4325");
  EXPECT_EQ(empty.size(), 38u);

  // A new person and a stored one without id are both known by the id derived from the name.
  const Person made = new_person_record("Ann", "A");
  EXPECT_EQ(made.id, "");
  EXPECT_EQ(made.name, "Ann");
  EXPECT_EQ(made.initials, "A");
  EXPECT_EQ(person_id_text(made), guid_from_text_hash("person:Ann"));
  EXPECT_EQ(person_id_text(Person{"p1", "Ann", "", "", ""}), "p1");
  EXPECT_EQ(person_id_text(Person{"", "Ann", "", "", ""}), guid_from_text_hash("person:Ann"));
}

TEST(AnnotationHelpers, Mentions) {
  const std::vector<Person> persons{{"p1", "Ann", "", "", ""}, {"p2", "Ann Lee", "", "", ""}};
  // Packs each hit into one number, start * 100 + length, so 304 means start 3, length 4. This
  // stays readable only while lengths are below 100.
  auto starts = [&](std::string_view text) {
    std::vector<std::pair<std::string, std::uint32_t>> found;
    for (const Mention& m : find_mentions(text, persons, {}))
      found.emplace_back(m.person_id, m.start * 100 + m.length);
    return found;
  };
  using Found = std::vector<std::pair<std::string, std::uint32_t>>;
  // The longest name wins: "Ann" fits here too, yet p2 is found with all 8 units.
  EXPECT_EQ(starts("@Ann Lee"), (Found{{"p2", 8}}));
  EXPECT_EQ(starts("@Anne"), Found{});
  EXPECT_EQ(starts("hi @Ann, yes"), (Found{{"p1", 304}}));
  EXPECT_EQ(starts("@ann"), Found{});
  // Offsets count UTF-16 units: the emoji takes two, so the mention starts at 2, not at its byte
  // offset 4.
  EXPECT_EQ(starts("😀@Ann😀"), (Found{{"p1", 204}}));
  EXPECT_EQ(starts("@Ann@Ann"), (Found{{"p1", 4}, {"p1", 404}}));

  const std::string text = "@Ann!";
  const auto made = find_mentions(text, persons, {});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].id, guid_from_text_hash("mention:p1:0:@Ann!"));
  // A mention already stored for the same person and place keeps its id; otherwise the id would
  // change whenever the text around it is edited.
  const std::vector<Mention> existing{{"p1", "kept", 0, 4}};
  EXPECT_EQ(find_mentions(text, persons, existing)[0].id, "kept");
}

TEST(AnnotationHelpers, LinkTargets) {
  EXPECT_EQ(link_target_url_text(EmailTarget{"x@y.z", "a b&c"}), "mailto:x@y.z?subject=a%20b%26c");
  EXPECT_EQ(link_target_url_text(EmailTarget{"x@y.z", ""}), "mailto:x@y.z");
  EXPECT_EQ(link_target_url_text(UrlTarget{"https://a"}), "https://a");
  EXPECT_EQ(link_target_url_text(LocationTarget{"Sheet1!A1"}), std::nullopt);
  // The key matches in any case, a plus reads as a space, and a cut-off escape stays as typed.
  EXPECT_EQ(parse_link_target("mailto:x?Subject=a+b%2"), (LinkTarget{EmailTarget{"x", "a b%2"}}));
  // Other query fields are skipped, and a byte that is not valid UTF-8 becomes U+FFFD.
  EXPECT_EQ(parse_link_target("mailto:x?cc=y&subject=%C3%A9%ff"),
            (LinkTarget{EmailTarget{"x", "é\xEF\xBF\xBD"}}));
  EXPECT_EQ(parse_link_target("mailto:x"), (LinkTarget{EmailTarget{"x", std::nullopt}}));
  EXPECT_EQ(parse_link_target("mailto:"), (LinkTarget{EmailTarget{"", std::nullopt}}));
  EXPECT_EQ(parse_link_target("MAILTO:x"), (LinkTarget{UrlTarget{"MAILTO:x"}}));
  EXPECT_EQ(parse_link_target(""), (LinkTarget{UrlTarget{""}}));
  const EmailTarget round{"a@b", "ü & ?"};
  EXPECT_EQ(parse_link_target(*link_target_url_text(round)), LinkTarget{round});
}

TEST(AnnotationHelpers, NamesAndChecks) {
  const NameDef def = new_name_def("Tax", 2, "==A1");
  EXPECT_EQ(def.refers_to, "=A1");
  EXPECT_EQ(def.sheet, 2u);
  EXPECT_FALSE(def.hidden);

  Note note;
  EXPECT_TRUE(check_note(note));
  note.row = 1'048'576;
  EXPECT_EQ(check_note(note).error().message(), "invalid annotation: cell outside the sheet");
  Thread thread;
  thread.id = "t";
  thread.col = 16'383;
  EXPECT_TRUE(check_thread(thread));
  thread.replies.push_back({"", {}, "a", "b", {}});
  EXPECT_EQ(check_thread(thread).error().message(), "invalid annotation: comment without id");
  // The reply still has no id, so this also shows that the cell is checked before the ids.
  thread.col = 16'384;
  EXPECT_EQ(check_thread(thread).error().message(), "invalid annotation: cell outside the sheet");
}

TEST(AnnotationHelpers, HyperlinkFormulaTargets) {
  Workbook workbook;
  struct Case {
    std::string_view input;
    std::optional<std::string> target;
  };
  // Numbers become text, while an empty string or a boolean gives no target. HYPERLINK has to be
  // the outermost call, so the one inside IF does not count. The B1 case relies on the value
  // stored just below.
  const Case cases[] = {
      {"=HYPERLINK(42)", "42"},
      {"=HYPERLINK(\"\")", std::nullopt},
      {"=hyperlink(\"x\",\"y\")", "x"},
      {"=HYPERLINK(B1&\"/a\")", "https://b/a"},
      {"=HYPERLINK(0.5*3)", "1.5"},
      {"=HYPERLINK(TRUE)", std::nullopt},
      {"=IF(TRUE,HYPERLINK(\"x\"))", std::nullopt},
      {"x", std::nullopt},
  };
  ASSERT_TRUE(workbook.set_cell_input({0, 0, 1}, "https://b"));
  for (const Case& c : cases) {
    ASSERT_TRUE(workbook.set_cell_input({0, 0, 0}, c.input)) << c.input;
    EXPECT_EQ(hyperlink_formula_target(workbook, {0, 0, 0}), c.target) << c.input;
  }
  EXPECT_EQ(hyperlink_formula_target(workbook, {0, 5, 5}), std::nullopt);
}

}  // namespace
}  // namespace norva::model
