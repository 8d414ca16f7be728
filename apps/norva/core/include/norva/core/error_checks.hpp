#pragma once
// Background error checking: the flagged cells of a sheet, and the answers kept between checks so
// that a check after a change judges only the cells the change can have affected.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/core/patch.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/engine_formula/ast.hpp"

namespace norva::core {

// The sheet a reference names, seen from a formula on `own`; none for another sheet that is not
// live or a span of sheets.
std::optional<SheetId> reference_sheet(const model::Workbook& workbook, const formula::RangeRef& ref,
                                       SheetId own);

// The sheet's flagged cells in row-major order, at most one issue a cell: the first enabled
// check that flags it.
CoreResult<std::vector<ErrorCheckIssue>> error_checks(const model::Workbook& workbook,
                                                      SheetId sheet,
                                                      std::span<const ErrorRule> rules);

// Each sheet's last answer with what the steps since have changed. A literal's issue depends on
// the cell alone, a formula's on the cell and its four neighbours (the neighbour pattern), its
// value and style, and for emptyCellRefs on the cells it names; whatever a patch does not pin
// down cell by cell (lines inserted or deleted, sheets, names, styles, row and column records)
// has every formula of the sheets judged again; a literal's issue moves with its lines. Lines a
// step only moved (a sort) take their literals' issues along, and only the formulas in and around
// their area are judged again.
class KeptErrorChecks {
 public:
  // Past this many changed areas a sheet's are folded into their bounding rectangle.
  static constexpr std::size_t kMaxAreas = 1024;
  // Past this many areas of moved formulas, the same.
  static constexpr std::size_t kMaxFormulaAreas = 64;
  // A changed area crossing more moved lines than this has the moved area judged again whole.
  static constexpr std::size_t kMaxMappedLines = 4096;

  // The answer error_checks gives.
  CoreResult<std::vector<ErrorCheckIssue>> check(const model::Workbook& workbook, SheetId sheet,
                                                 std::span<const ErrorRule> rules);
  // What one step changed, read from its patch.
  void note(const Patch& patch);
  // Every sheet is judged afresh at its next check: another workbook, or a change no patch told.
  void forget() noexcept { sheets_.clear(); }

 private:
  struct Kept {
    std::uint8_t rules = 0;  // one bit per ErrorRule
    std::vector<ErrorCheckIssue> issues;
    // Areas whose cells are judged again, each grown by a cell on every side for the neighbours.
    std::vector<CellRect> areas;
    // Areas whose formulas are judged again, their literals' issues standing.
    std::vector<CellRect> formula_areas;
    bool formulas = false;  // every formula of the sheet is judged again
  };
  void bring_up_to_date(const model::Workbook& workbook, SheetId sheet, Kept& entry);
  void touch(Kept& kept, CellRect area);
  void move_lines(Kept& kept, const StructuralChange& change);
  void move_cells(Kept& kept, const model::LinePermutation& moved);

  std::map<SheetId, Kept> sheets_;
};

}  // namespace norva::core
