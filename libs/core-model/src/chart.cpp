/*
 * Supplies the starting axes of a chart, with value gridlines on.
 */
#include "norva/core_model/chart.hpp"

namespace norva::coremodel {

Axes default_axes() {
  Axes axes;
  axes.val.major_gridlines = true;
  return axes;
}

}  // namespace norva::coremodel
