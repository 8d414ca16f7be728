#pragma once
// Sheet and workbook protection records and their password record.

#include <cstdint>
#include <optional>
#include <string>

#include "norva/engine_formula/cell_ref.hpp"

namespace norva::model {

struct HashedPassword {
  std::string algorithm_name;
  std::string hash_value;  // standard base64
  std::string salt_value;  // standard base64
  std::uint32_t spin_count = 0;
  friend bool operator==(const HashedPassword&, const HashedPassword&) = default;
};

// With neither form set there is no password.
struct Password {
  std::optional<std::uint16_t> legacy;
  std::optional<HashedPassword> hashed;
  bool is_set() const { return legacy.has_value() || hashed.has_value(); }
  friend bool operator==(const Password&, const Password&) = default;
};

// Each lock flag true means the action is refused while `sheet` is true. The defaults are those
// a protection record takes when it names no flag.
struct SheetProtection {
  bool sheet = true;
  bool objects = true;
  bool scenarios = true;
  bool format_cells = true;
  bool format_columns = true;
  bool format_rows = true;
  bool insert_columns = true;
  bool insert_rows = true;
  bool insert_hyperlinks = true;
  bool delete_columns = true;
  bool delete_rows = true;
  bool select_locked_cells = false;
  bool select_unlocked_cells = false;
  bool sort = true;
  bool auto_filter = true;
  bool pivot_tables = true;
  Password password;
  friend bool operator==(const SheetProtection&, const SheetProtection&) = default;
};

struct WorkbookProtection {
  bool lock_structure = false;
  bool lock_windows = false;
  Password password;
  friend bool operator==(const WorkbookProtection&, const WorkbookProtection&) = default;
};

using formula::CellRect;

class SheetModel;
class StyleTable;

// Whether any cell of the rectangle (corners in either order) is locked: its effective style's
// `locked` is not explicitly false. Up to 65,536 cells each is looked at; larger rectangles are
// tested by layers (own styles, row styles, column styles), which may answer true for a
// rectangle unlocked only through own styles but never false when a cell is locked.
inline constexpr std::uint64_t locked_scan_cells = 65'536;
bool range_has_locked_cells(const SheetModel& model, const StyleTable& styles, CellRect rect);

}  // namespace norva::model
