#pragma once
// The replies of the name, auditing and Go To Special requests, for the request dispatcher.

#include <optional>

#include "norva/core/core_error.hpp"
#include "norva/core/dispatch.hpp"

namespace norva::core {

// The reply of `names`, `nameAt`, `precedents`, `dependents` or `goToSpecial`; none for any
// other request kind, which the dispatcher answers elsewhere.
std::optional<CoreResult<Response>> answer_name_query(const model::Workbook& workbook,
                                                      const Request& request);

}  // namespace norva::core
