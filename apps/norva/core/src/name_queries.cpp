/*
 * Answers the read-only requests about names, cell tracing and special selections by testing the
 * request against each type in turn, running the matching query and wrapping its answer in the
 * reply type for that request.
 */
#include "norva/core/name_queries.hpp"

#include "norva/core/goto.hpp"
#include "norva/core/names.hpp"

namespace norva::core {

namespace {

// The caller names Reply and the compiler deduces T. An error passes through unwrapped.
template <class Reply, class T>
CoreResult<Response> reply_of(CoreResult<T> answer) {
  if (!answer) return std::unexpected(std::move(answer.error()));
  return Response{Reply{std::move(*answer)}};
}

}  // namespace

std::optional<CoreResult<Response>> answer_name_query(const model::Workbook& workbook,
                                                      const Request& request) {
  using namespace responses;
  if (const auto* names = std::get_if<requests::Names>(&request))
    return reply_of<NamesReply>(query_names(workbook, names->sheet));
  if (const auto* at = std::get_if<requests::NameAt>(&request))
    return reply_of<NameAtReply>(query_name_at(workbook, at->sheet, at->rect));
  if (const auto* cell = std::get_if<requests::Precedents>(&request))
    return reply_of<TraceReply>(query_precedents(workbook, cell->sheet, cell->row, cell->col));
  if (const auto* cell = std::get_if<requests::Dependents>(&request))
    return reply_of<TraceReply>(query_dependents(workbook, cell->sheet, cell->row, cell->col));
  if (const auto* special = std::get_if<requests::GoToSpecial>(&request))
    return reply_of<AreasReply>(go_to_special(workbook, *special));
  // An empty optional means the request belongs to another family, which is different from a query
  // that ran and failed.
  return std::nullopt;
}

}  // namespace norva::core
