#pragma once
// The chart records: one tree per chart, every record owned by the one that holds it. The JSON
// forms are chart_json.hpp; the workbook model reads the cells behind the references.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norva/core_model/color.hpp"

namespace norva::coremodel {

// An embedded image: its MIME type and its bytes.
struct Media {
  std::string content_type;
  std::vector<std::uint8_t> data;
  friend bool operator==(const Media&, const Media&) = default;
};

// A value a chart shows: blank, a number or a text.
using ChartValue = std::variant<std::monostate, double, std::string>;

// Chart data: a reference formula (stored without a leading "=") with the values it last
// showed, or literal values.
struct RefData {
  std::string formula;
  std::optional<std::vector<ChartValue>> cache;
  friend bool operator==(const RefData&, const RefData&) = default;
};
struct LiteralData {
  std::vector<ChartValue> values;
  friend bool operator==(const LiteralData&, const LiteralData&) = default;
};
using DataRef = std::variant<RefData, LiteralData>;

// A chart text: a reference formula with the text it last showed, or a literal text.
struct RefText {
  std::string formula;
  std::optional<std::string> cache;
  friend bool operator==(const RefText&, const RefText&) = default;
};
struct LiteralText {
  std::string text;
  friend bool operator==(const LiteralText&, const LiteralText&) = default;
};
using TextSource = std::variant<RefText, LiteralText>;

enum class DashStyle : std::uint8_t {
  Solid,
  Dot,
  Dash,
  LgDash,
  DashDot,
  LgDashDot,
  LgDashDotDot,
  SysDash,
  SysDot,
  SysDashDot,
  SysDashDotDot,
};

struct LineFormat {
  bool none = false;  // decides over `color`: no line is drawn
  std::optional<Color> color;
  std::optional<std::int64_t> width;  // EMU
  std::optional<DashStyle> dash;
  friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

struct NoFill {
  friend bool operator==(const NoFill&, const NoFill&) = default;
};
struct SolidFill {
  Color color;
  friend bool operator==(const SolidFill&, const SolidFill&) = default;
};
// The fill of series, markers and points.
using Fill = std::variant<NoFill, SolidFill>;

struct GradientStop {
  double pos = 0;  // 0 start to 1 end, kept as given
  Color color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};
struct GradientFill {
  std::vector<GradientStop> stops;  // in the order given
  double angle = 0;                 // degrees, for a linear gradient
  bool radial = false;
  friend bool operator==(const GradientFill&, const GradientFill&) = default;
};
struct PictureFill {
  Media media;
  bool tile = false;  // otherwise stretched
  friend bool operator==(const PictureFill&, const PictureFill&) = default;
};
// The fill of chart areas.
using AreaFill = std::variant<NoFill, SolidFill, GradientFill, PictureFill>;

struct ShapeFormat {
  std::optional<AreaFill> fill;
  std::optional<LineFormat> line;
  bool shadow = false;
  friend bool operator==(const ShapeFormat&, const ShapeFormat&) = default;
};

// Every property optional: an explicit false or 0 differs from one left unset.
struct TextFormat {
  std::optional<std::string> font;
  std::optional<double> size;  // points
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<Color> color;
  std::optional<std::int32_t> rotation;  // degrees
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// Fractions of the chart's size, kept as given.
struct ManualLayout {
  double x = 0;
  double y = 0;
  std::optional<double> w;
  std::optional<double> h;
  friend bool operator==(const ManualLayout&, const ManualLayout&) = default;
};

struct ChartTitle {
  std::optional<TextSource> text;  // none: the chart supplies it
  bool overlay = false;
  std::optional<TextFormat> text_format;
  std::optional<ManualLayout> layout;
  friend bool operator==(const ChartTitle&, const ChartTitle&) = default;
};

struct CrossesAutoZero {
  friend bool operator==(const CrossesAutoZero&, const CrossesAutoZero&) = default;
};
struct CrossesMin {
  friend bool operator==(const CrossesMin&, const CrossesMin&) = default;
};
struct CrossesMax {
  friend bool operator==(const CrossesMax&, const CrossesMax&) = default;
};
struct CrossesAt {
  double value = 0;
  friend bool operator==(const CrossesAt&, const CrossesAt&) = default;
};
// Where the other axis crosses an axis.
using Crosses = std::variant<CrossesAutoZero, CrossesMin, CrossesMax, CrossesAt>;

enum class TickLabels : std::uint8_t { NextTo, High, Low, None };

struct Axis {
  std::optional<ChartTitle> title;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> major_unit;
  std::optional<double> minor_unit;
  std::optional<std::string> number_format;
  std::optional<double> log_base;  // none: a linear scale
  bool reverse = false;
  Crosses crosses;
  bool major_gridlines = false;
  bool minor_gridlines = false;
  TickLabels tick_labels = TickLabels::NextTo;
  bool deleted = false;  // the axis is not shown
  std::optional<TextFormat> text_format;
  std::optional<LineFormat> line;
  friend bool operator==(const Axis&, const Axis&) = default;
};

struct Axes {
  Axis cat;
  Axis val;
  std::optional<Axis> second_val;
  friend bool operator==(const Axes&, const Axes&) = default;
};
// What a chart without axes of its own gets: gridlines on the value axis only.
Axes default_axes();

enum class LegendPosition : std::uint8_t { Top, Bottom, Left, Right, TopRight };

struct Legend {
  LegendPosition position = LegendPosition::Right;
  bool overlay = false;
  friend bool operator==(const Legend&, const Legend&) = default;
};

enum class MarkerSymbol : std::uint8_t {
  None,
  Auto,
  Circle,
  Dash,
  Diamond,
  Dot,
  Plus,
  Square,
  Star,
  Triangle,
  X,
};

struct Marker {
  MarkerSymbol symbol = MarkerSymbol::None;
  std::optional<std::uint8_t> size;  // points
  std::optional<Fill> fill;
  std::optional<LineFormat> line;
  friend bool operator==(const Marker&, const Marker&) = default;
};

// One point's own formats; what it leaves absent comes from its series.
struct DataPoint {
  std::uint32_t idx = 0;
  std::optional<Fill> fill;
  std::optional<LineFormat> line;
  std::optional<Marker> marker;
  friend bool operator==(const DataPoint&, const DataPoint&) = default;
};

enum class LabelPosition : std::uint8_t {
  BestFit,
  Bottom,
  Center,
  InsideBase,
  InsideEnd,
  Left,
  OutsideEnd,
  Right,
  Top,
};

struct PointLabel {
  std::uint32_t idx = 0;
  bool deleted = false;  // the point shows no label
  bool show_value = false;
  bool show_percent = false;
  bool show_category = false;
  bool show_series = false;
  bool show_range = false;
  std::optional<LabelPosition> position;
  std::optional<std::string> number_format;
  std::optional<TextFormat> text_format;
  std::optional<ManualLayout> layout;
  friend bool operator==(const PointLabel&, const PointLabel&) = default;
};

struct DataLabels {
  bool show_value = false;
  bool show_percent = false;
  bool show_category = false;
  bool show_series = false;
  bool show_legend_key = false;
  std::optional<LabelPosition> position;
  std::optional<std::string> number_format;
  std::optional<DataRef> range;  // the label range
  bool show_range = false;
  bool leader_lines = false;
  std::optional<TextFormat> text_format;
  std::vector<PointLabel> points;  // in the order given, indices unchecked

  // Whether a label shows anything: one of the six show flags, or a point of its own.
  bool shows_something() const {
    return show_value || show_percent || show_category || show_series || show_legend_key ||
           show_range || !points.empty();
  }
  friend bool operator==(const DataLabels&, const DataLabels&) = default;
};

enum class ErrorBarDirection : std::uint8_t { X, Y };
enum class ErrorBarType : std::uint8_t { Both, Plus, Minus };

struct FixedAmount {
  double value = 0;
  friend bool operator==(const FixedAmount&, const FixedAmount&) = default;
};
struct PercentageAmount {
  double value = 0;
  friend bool operator==(const PercentageAmount&, const PercentageAmount&) = default;
};
struct StdDevAmount {
  double value = 0;
  friend bool operator==(const StdDevAmount&, const StdDevAmount&) = default;
};
struct StdErrAmount {
  friend bool operator==(const StdErrAmount&, const StdErrAmount&) = default;
};
struct CustomAmount {
  std::optional<DataRef> plus;
  std::optional<DataRef> minus;
  friend bool operator==(const CustomAmount&, const CustomAmount&) = default;
};
using ErrorAmount =
    std::variant<FixedAmount, PercentageAmount, StdDevAmount, StdErrAmount, CustomAmount>;

struct ErrorBars {
  ErrorBarDirection direction = ErrorBarDirection::Y;
  ErrorBarType bar_type = ErrorBarType::Both;
  ErrorAmount amount;
  bool no_end_cap = false;
  std::optional<LineFormat> line;
  friend bool operator==(const ErrorBars&, const ErrorBars&) = default;
};

struct LinearFit {
  friend bool operator==(const LinearFit&, const LinearFit&) = default;
};
struct ExponentialFit {
  friend bool operator==(const ExponentialFit&, const ExponentialFit&) = default;
};
struct LogarithmicFit {
  friend bool operator==(const LogarithmicFit&, const LogarithmicFit&) = default;
};
struct PowerFit {
  friend bool operator==(const PowerFit&, const PowerFit&) = default;
};
struct PolynomialFit {
  std::uint8_t order = 0;
  friend bool operator==(const PolynomialFit&, const PolynomialFit&) = default;
};
struct MovingAverageFit {
  std::uint32_t period = 0;
  friend bool operator==(const MovingAverageFit&, const MovingAverageFit&) = default;
};
using TrendlineKind = std::variant<LinearFit, ExponentialFit, LogarithmicFit, PowerFit,
                                   PolynomialFit, MovingAverageFit>;

struct Trendline {
  TrendlineKind kind;
  std::optional<std::string> name;
  bool display_equation = false;
  bool display_r_squared = false;
  std::optional<LineFormat> line;
  friend bool operator==(const Trendline&, const Trendline&) = default;
};

// Present means shown; the three borders are on unless turned off.
struct DataTable {
  bool horizontal = true;
  bool vertical = true;
  bool outline = true;
  bool keys = false;
  std::optional<TextFormat> text_format;
  friend bool operator==(const DataTable&, const DataTable&) = default;
};

struct UpDownBars {
  std::optional<std::uint16_t> gap_width;  // percent of a bar's width
  std::optional<ShapeFormat> up;
  std::optional<ShapeFormat> down;
  friend bool operator==(const UpDownBars&, const UpDownBars&) = default;
};

enum class BarDirection : std::uint8_t { Column, Bar };
enum class Grouping : std::uint8_t { Standard, Clustered, Stacked, PercentStacked };
enum class ScatterStyle : std::uint8_t { Marker, LineMarker, Line, SmoothMarker, Smooth };
enum class AxisGroup : std::uint8_t { Primary, Secondary };
enum class DisplayBlanksAs : std::uint8_t { Gap, Zero, Span };

struct BarChart {
  BarDirection direction = BarDirection::Column;
  Grouping grouping = Grouping::Clustered;
  friend bool operator==(const BarChart&, const BarChart&) = default;
};
struct LineChart {
  Grouping grouping = Grouping::Standard;
  bool markers = false;
  friend bool operator==(const LineChart&, const LineChart&) = default;
};
struct AreaChart {
  Grouping grouping = Grouping::Standard;
  friend bool operator==(const AreaChart&, const AreaChart&) = default;
};
struct PieChart {
  friend bool operator==(const PieChart&, const PieChart&) = default;
};
struct DoughnutChart {
  friend bool operator==(const DoughnutChart&, const DoughnutChart&) = default;
};
struct ScatterChart {
  ScatterStyle style = ScatterStyle::Marker;
  friend bool operator==(const ScatterChart&, const ScatterChart&) = default;
};
// Each series carries its own kind.
struct ComboChart {
  friend bool operator==(const ComboChart&, const ComboChart&) = default;
};
// A chart type read from a file that the system does not model: the type's name and the chart
// part's XML as read, both carried unchanged and never looked into here. Commands and snapshots
// can put any text into `xml`, so a package writer keeps it only as one well-formed part.
struct UnsupportedChart {
  std::string kind;
  std::string xml;
  friend bool operator==(const UnsupportedChart&, const UnsupportedChart&) = default;
};
using ChartKind = std::variant<BarChart, LineChart, AreaChart, PieChart, DoughnutChart,
                               ScatterChart, ComboChart, UnsupportedChart>;

struct Series {
  std::optional<TextSource> name;
  DataRef values;
  std::optional<DataRef> categories;  // none: the chart's; a scatter chart's x values
  std::optional<ChartKind> kind;      // a combination chart's series only
  AxisGroup axis = AxisGroup::Primary;
  std::optional<Fill> fill;
  std::optional<LineFormat> line;
  std::optional<Marker> marker;
  std::vector<DataPoint> data_points;
  std::optional<DataLabels> data_labels;  // none: the chart's
  std::optional<Trendline> trendline;
  std::optional<bool> smooth;  // false differs from not set
  std::vector<ErrorBars> error_bars;
  friend bool operator==(const Series&, const Series&) = default;
};

struct Chart {
  std::optional<ChartTitle> title;
  ChartKind kind;
  std::vector<Series> series;
  std::optional<DataRef> categories;
  Axes axes = default_axes();
  std::optional<Legend> legend;
  std::uint8_t style = 2;
  bool vary_colors = false;
  bool plot_visible_only = true;
  DisplayBlanksAs display_blanks_as = DisplayBlanksAs::Gap;
  DataLabels data_labels;
  std::optional<std::uint16_t> gap_width;
  std::optional<std::int8_t> overlap;
  std::optional<std::uint8_t> hole_size;
  std::optional<std::uint16_t> first_slice_angle;
  std::optional<ShapeFormat> chart_area;
  std::optional<ShapeFormat> plot_area;
  std::optional<ManualLayout> plot_layout;
  std::optional<TextFormat> text_format;
  std::optional<TextFormat> legend_text_format;
  std::optional<ManualLayout> legend_layout;
  bool rounded_corners = false;
  std::optional<DataTable> data_table;
  std::optional<UpDownBars> up_down_bars;
  std::optional<LineFormat> high_low_lines;
  friend bool operator==(const Chart&, const Chart&) = default;
};

// The data of one series, resolved for the page to draw.
struct SeriesCache {
  std::string name;
  std::vector<std::string> categories;  // one per value
  std::optional<std::vector<std::optional<double>>> x_values;
  std::vector<std::optional<double>> values;
  std::optional<std::string> format_code;
  std::optional<std::string> category_format_code;
  friend bool operator==(const SeriesCache&, const SeriesCache&) = default;
};

struct ChartSeriesData {
  std::vector<SeriesCache> series;
  std::optional<std::string> title;
  friend bool operator==(const ChartSeriesData&, const ChartSeriesData&) = default;
};

// The amounts of one set of error bars: lists for a custom amount's data only.
struct ErrorBarValues {
  std::optional<std::vector<std::optional<double>>> plus;
  std::optional<std::vector<std::optional<double>>> minus;
  friend bool operator==(const ErrorBarValues&, const ErrorBarValues&) = default;
};

struct ChartDataExtras {
  std::vector<ErrorBarValues> error_bars;  // one per error-bars record of the series
  std::optional<std::vector<std::string>> label_texts;
  friend bool operator==(const ChartDataExtras&, const ChartDataExtras&) = default;
};

}  // namespace norva::coremodel
