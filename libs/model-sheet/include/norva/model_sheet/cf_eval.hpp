#pragma once
// What a sheet's conditional formats give the cells of a rectangle: a merged differential style,
// a data bar, a colour-scale colour, an icon, whether the value is hidden, and the value's text
// under a conditional number format. A rule's statistics always come from all its ranges, so a
// cell gets the same display whatever rectangle is asked for.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/model_sheet/condfmt.hpp"

namespace norva::model {

class Workbook;

struct CfBar {
  double from = 0;  // fractions of the cell width
  double to = 0;
  bool negative = false;
  std::optional<double> axis;
  Color color;
  bool gradient = true;
  std::optional<Color> border;
  std::optional<Color> axis_color;  // present exactly when `axis` is
  friend bool operator==(const CfBar&, const CfBar&) = default;
};

struct CfDisplay {
  std::optional<DxfStyle> dxf;
  std::optional<CfBar> bar;
  std::optional<Color> color;
  std::optional<std::uint8_t> icon;
  std::optional<IconSetName> icon_set;
  bool hide_value = false;
  std::optional<std::string> display;
  bool empty() const { return !dxf && !bar && !color && !icon && !icon_set && !hide_value; }
  friend bool operator==(const CfDisplay&, const CfDisplay&) = default;
};

struct CfCell {
  formula::CellRef cell;
  CfDisplay display;
  friend bool operator==(const CfCell&, const CfCell&) = default;
};

struct PreparedRule;

// Prepared rules (statistics, resolved thresholds, parsed formulas) kept while the document
// stays at one revision: a page asks for one block after another, and each would otherwise read
// every cell of every rule again. Any other revision drops them all.
class CfStatsCache {
 public:
  CfStatsCache();
  ~CfStatsCache();
  CfStatsCache(CfStatsCache&&) noexcept;
  CfStatsCache& operator=(CfStatsCache&&) noexcept;

  void at_revision(std::uint64_t revision);

  struct Entry;

 private:
  friend struct CfEvaluation;
  std::uint64_t revision_ = 0;
  std::map<std::pair<SheetId, std::size_t>, std::unique_ptr<Entry>> entries_;
};

// The cells of the rectangle that some rule gives something, in (row, column) order. Never
// fails: an unknown sheet or one without rules gives none.
std::vector<CfCell> evaluate_cf_rules(const Workbook& workbook, SheetId sheet, const CellRect& rect,
                                      CfStatsCache* cache = nullptr);

// Whether a day serial lies in the period seen from `today`; weeks run Sunday to Saturday.
bool in_time_period(TimePeriod period, std::int64_t day, std::int64_t today);

// The data bar of one number over the prepared bounds.
CfBar bar_for_value(const cf::DataBar& rule, double lo, double hi, double x);
// The colour of one number over the points' resolved thresholds, in rule order.
Color color_scale_color(const std::vector<std::pair<double, Color>>& points, double x);
// How many thresholds after the first the number reaches, in order, up to the first it misses.
std::size_t reached_thresholds(const std::vector<double>& thresholds,
                               const std::vector<bool>& greater, double x);
// The inclusive percentile, linearly interpolated, of numbers sorted ascending.
double cf_percentile(const std::vector<double>& sorted, double p);

}  // namespace norva::model
