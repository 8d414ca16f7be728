#include "norva/core/sheet_payloads.hpp"

#include "payload_read.hpp"

namespace norva::core {

namespace json = platform::json;

namespace {

using namespace commands;

template <class R>
constexpr json::Struct kMergeRange{"struct variant NorvaCommand::MergeCells",
                                   json::required("sheet", &R::sheet),
                                   json::required("r0", &R::r0),
                                   json::required("c0", &R::c0),
                                   json::required("r1", &R::r1),
                                   json::required("c1", &R::c1)};
constexpr json::Struct kRestoreMerges{"struct variant NorvaCommand::RestoreMerges",
                                      json::required("sheet", &RestoreMerges::sheet),
                                      json::required("merges", &RestoreMerges::merges)};

}  // namespace

json::Result<NorvaCommand> read_merge_cells(const json::Payload& payload) {
  return read_command<kMergeRange<MergeCells>>(payload);
}
json::Result<NorvaCommand> read_unmerge_cells(const json::Payload& payload) {
  return read_command<kMergeRange<UnmergeCells>>(payload);
}
json::Result<NorvaCommand> read_restore_merges(const json::Payload& payload) {
  return read_command<kRestoreMerges>(payload);
}

}  // namespace norva::core
