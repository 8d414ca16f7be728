#include "norva/model_sheet/rules.hpp"

namespace norva::model {

std::vector<std::string*> rule_formula_list(ValidationKind& kind) {
  std::vector<std::string*> out;
  if (auto* list = std::get_if<ListValidation>(&kind)) {
    if (auto* formula = std::get_if<FormulaListSource>(&list->source)) {
      out.push_back(&formula->formula);
    }
  } else if (auto* comparison = std::get_if<ComparisonValidation>(&kind)) {
    out.push_back(&comparison->f1);
    if (comparison->f2) out.push_back(&*comparison->f2);
  } else if (auto* custom = std::get_if<CustomValidation>(&kind)) {
    out.push_back(&custom->formula);
  }
  return out;
}

}  // namespace norva::model
