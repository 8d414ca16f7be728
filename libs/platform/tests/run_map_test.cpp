/*
 * Runs random writes and line edits on a RunMap and on a plain vector with one record per line,
 * and requires the two to agree after each step. The vector is the reference: it is changed by
 * simple loops, while the map works on whole runs. expect_holds compares their contents and checks
 * the form of the runs, and the test then checks map equality and for_each_difference against
 * copies taken before the step. A last test checks that large inputs stay few runs.
 */
#include "norva/platform/run_map.hpp"

#include <gtest/gtest.h>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace norva::platform {
namespace {

// A small grid, so that runs meet, split and fall off its end often.
constexpr std::uint32_t kLimit = 99;
using Lines = std::vector<std::uint8_t>;  // the record of every line, the reference
using Map = RunMap<std::uint8_t>;

// The map holds exactly the reference's records, in the one form that makes equal maps equal.
void expect_holds(const Map& map, const Lines& lines) {
  std::optional<std::pair<std::uint32_t, Map::Run>> before;
  for (const auto& [first, run] : map.runs()) {
    ASSERT_LE(first, run.last);
    ASSERT_LE(run.last, kLimit);
    ASSERT_NE(run.value, 0) << "a run of the default record at " << first;
    if (before) {
      ASSERT_LT(before->second.last, first);
      // Runs 3..5 and 6..8 of one value must have been joined into 3..8; otherwise maps with equal
      // records could hold different runs and compare unequal.
      ASSERT_FALSE(before->second.last + 1 == first && before->second.value == run.value)
          << "neighbouring runs of one record at " << first;
    }
    before.emplace(first, run);
  }
  Map::Cursor cursor(map);
  // Starts at the default record, so lines that for_each_line does not visit count as 0.
  Lines walked(lines.size(), 0);
  map.for_each_line([&](std::uint32_t line, std::uint8_t value) { walked.at(line) = value; });
  for (std::uint32_t line = 0; line <= kLimit; ++line) {
    ASSERT_EQ(map.at(line), lines[line]) << line;
    ASSERT_EQ(cursor.at(line), lines[line]) << line;
  }
  EXPECT_EQ(walked, lines);
  // Stretches of one record cover any range without gaps.
  for (const auto& [first, last] : {std::pair{0u, kLimit}, std::pair{kLimit / 4, kLimit / 2}}) {
    // The first line not yet covered. Each stretch has to start exactly here, and the last one has
    // to bring it to last + 1.
    std::uint64_t next = first;
    map.for_each_stretch(first, last,
                         [&](std::uint32_t from, std::uint32_t to, std::uint8_t value) {
                           ASSERT_EQ(from, next);
                           ASSERT_LE(from, to);
                           for (std::uint32_t line = from; line <= to; ++line)
                             ASSERT_EQ(value, lines[line]) << line;
                           next = std::uint64_t{to} + 1;
                         });
    EXPECT_EQ(next, std::uint64_t{last} + 1);
  }
  // A cursor sent back searches again.
  EXPECT_EQ(cursor.at(kLimit / 3), lines[kLimit / 3]);
}

struct Edit {
  bool insert = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // (at, count), before the edit
};

// Where a line goes, line by line: the rule the runs' cuts must reproduce.
std::optional<std::uint32_t> moved_line(const Edit& edit, std::uint32_t line) {
  std::uint32_t shift = 0;
  for (const auto& [at, count] : edit.runs) {
    if (edit.insert ? line >= at : line >= at + count) {
      shift += count;
    } else if (!edit.insert && line >= at) {
      return std::nullopt;
    }
  }
  const std::uint64_t target = edit.insert ? std::uint64_t{line} + shift : line - shift;
  if (target > kLimit) return std::nullopt;
  return static_cast<std::uint32_t>(target);
}

Lines moved_reference(const Lines& lines, const Edit& edit) {
  // Lines that nothing moves into, such as inserted ones, keep the default record.
  Lines out(lines.size(), 0);
  for (std::uint32_t line = 0; line <= kLimit; ++line) {
    if (const auto target = moved_line(edit, line)) out[*target] = lines[line];
  }
  return out;
}

void move_map(Map& map, const Edit& edit) {
  // The lines at which the shift changes; between two cuts, lines move alike or are all removed.
  // Inserting 3 lines at 10 cuts a run 5..20 into 5..9, which stays, and 10..20, which becomes
  // 13..23. random_edit makes its runs ascending and apart, so the cuts ascend too.
  std::vector<std::uint32_t> cuts;
  for (const auto& [at, count] : edit.runs) {
    cuts.push_back(at);
    if (!edit.insert) cuts.push_back(at + count);
  }
  map.move_lines(cuts, kLimit, [&](std::uint32_t line) { return moved_line(edit, line); });
}

Edit random_edit(std::mt19937& random) {
  Edit edit;
  edit.insert = random() % 2 == 0;
  std::uint32_t at = random() % 20;
  for (std::uint32_t k = random() % 4 + 1; k-- > 0 && at <= kLimit;) {
    const std::uint32_t count = random() % 12 + 1;
    // A deletion is clipped to end at the last line, so at + count is at most 100. An insert may
    // push lines past the end.
    edit.runs.emplace_back(at, edit.insert ? count : std::min(count, kLimit + 1 - at));
    // Steps over the deleted lines plus a gap of 1 to 30, so runs never overlap. Inserted lines
    // take no room in the old numbering.
    at += (edit.insert ? 0 : edit.runs.back().second) + random() % 30 + 1;
  }
  return edit;
}

TEST(RunMap, MatchesARecordPerLineUnderWritesAndLineEdits) {
  std::mt19937 random(61);
  for (int round = 0; round < 40; ++round) {
    Map map;
    Lines lines(kLimit + 1, 0);
    for (int step = 0; step < 60; ++step) {
      const Map before_map = map;
      const Lines before_lines = lines;
      switch (random() % 5) {
        case 0: {  // a stretch of one record, the default among them
          const std::uint32_t first = random() % (kLimit + 1);
          const std::uint32_t last =
              std::min(kLimit, first + static_cast<std::uint32_t>(random() % 40));
          const auto value = static_cast<std::uint8_t>(random() % 3);
          bool differs = false;
          for (std::uint32_t line = first; line <= last; ++line) {
            differs = differs || lines[line] != value;
            lines[line] = value;
          }
          EXPECT_EQ(map.assign(first, last, value), differs);
          break;
        }
        case 1: {  // many single lines, neighbours often equal, as a filter writes them
          for (std::uint32_t line = random() % 10; line <= kLimit; line += random() % 3 + 1) {
            const auto value = static_cast<std::uint8_t>(random() % 5 == 0 ? random() % 3 : 1);
            // The expectation needs the old record, so the reference is updated after this
            // comparison.
            EXPECT_EQ(map.assign(line, line, value), lines[line] != value) << line;
            lines[line] = value;
          }
          break;
        }
        case 2: {  // stretches ascending and apart written at once, as a filter writes its rows
          std::vector<Map::Stretch> stretches;
          bool differs = false;
          for (std::uint32_t line = random() % 3; line <= kLimit;) {
            const std::uint32_t last =
                std::min(kLimit, line + static_cast<std::uint32_t>(random() % 8 == 0));
            const auto value = static_cast<std::uint8_t>(random() % 5 == 0 ? random() % 3 : 1);
            stretches.push_back({line, last, value});
            for (std::uint32_t at = line; at <= last; ++at) {
              differs = differs || lines[at] != value;
              lines[at] = value;
            }
            // The next stretch mostly starts right after this one, often with the same value, so
            // assign_all has to join neighbours in its own input.
            line = last + 1 + (random() % 8 == 0);
          }
          EXPECT_EQ(map.assign_all(stretches), differs);
          break;
        }
        default: {
          const Edit edit = random_edit(random);
          lines = moved_reference(lines, edit);
          move_map(map, edit);
          break;
        }
      }
      // An ASSERT inside expect_holds returns from that function only; this wrapper stops the test
      // at the first bad step.
      ASSERT_NO_FATAL_FAILURE(expect_holds(map, lines)) << "round " << round << " step " << step;
      EXPECT_EQ(map == before_map, lines == before_lines);
      // The stretches that differ from the map before the step, as the records say.
      Lines differing(kLimit + 1, 0);
      for_each_difference(
          before_map, map,
          [&](std::uint32_t first, std::uint32_t last, std::uint8_t was, std::uint8_t now) {
            for (std::uint32_t line = first; line <= last; ++line) {
              ASSERT_EQ(was, before_lines[line]);
              ASSERT_EQ(now, lines[line]);
              differing[line] = 1;
            }
          });
      // Fails both for a changed line that was not reported and for a reported line that did not
      // change.
      for (std::uint32_t line = 0; line <= kLimit; ++line)
        EXPECT_EQ(differing[line] == 1, before_lines[line] != lines[line]) << line;
    }
  }
}

TEST(RunMap, AMillionLinesOfFewRecordsAreFewRuns) {
  Map map;
  for (std::uint32_t line = 1; line <= 1'000'000; ++line) {
    if (line % 100 != 0) map.assign(line, line, 2);
  }
  // The 10,000 multiples of 100 stay at the default record and end the runs 1..99, 101..199 and so
  // on up to 999,901..999,999.
  EXPECT_EQ(map.runs().size(), 10'000u);
  // Showing the kept lines too joins everything into one run.
  EXPECT_TRUE(map.assign(1, 1'000'000, 2));
  EXPECT_EQ(map.runs().size(), 1u);
  EXPECT_FALSE(map.assign(10, 20, 2));
}

}  // namespace
}  // namespace norva::platform
