/*
 * Dispatches a command to the descriptor of the record it holds. Each alternative of the payload
 * variant becomes one row of function pointers, built at compile time, and a row's position equals
 * the variant index, so a held command finds its row without a search. Reading JSON starts from a
 * tag instead: the tag gives a kind, and a second table turns the kind into a row. Static checks
 * tie kinds and records one to one, which lets the lookups run without a failure path.
 */
#include "descriptors.hpp"

#include <array>
#include <concepts>
#include <span>
#include <stdexcept>

namespace norva::core {

namespace json = platform::json;

namespace {

// Indexed by the numeric value of `CommandKind`, so the macro list and the enum must keep the same
// order, with the request kinds first.
constexpr std::array<std::string_view, kCommandKindCount> kTags = {
#define NORVA_COMMAND_KIND_TAG(name) #name,
    NORVA_COMMAND_KINDS(NORVA_COMMAND_KIND_TAG)
#undef NORVA_COMMAND_KIND_TAG
};

// A request names only the request kinds, and the "expected" list of a bad tag lists only them.
constexpr json::TagSet kCommandTags{"type",
                                    std::span<const std::string_view>(kTags).first(
                                        kRequestCommandKindCount),
                                    "internally tagged enum NorvaCommand", true};

// One row per payload record, by its alternative in the command's variant.
struct PayloadOps {
  CommandKind kind;
  json::Result<NorvaCommand> (*read)(const json::Payload&);
  void (*write)(json::Writer&, const NorvaCommand&);
  CoreResult<CommandOutcome> (*apply)(ExecContext&, const NorvaCommand&);
  CoreResult<void> (*guard)(const model::Workbook&, const NorvaCommand&, std::size_t);
  Reach (*reach)(const NorvaCommand&, std::size_t);
  // Null when the record has no `sheet` of exactly type `SheetId`.
  SheetId* (*sheet)(NorvaCommand&);
};

// Tests only the kind and the handler; a missing reader, writer, guard or reach still fails to
// compile where `ops_at` uses it.
template <class P>
concept Described = requires(ExecContext& ctx, const P& record) {
  { Descriptor<P>::kind } -> std::convertible_to<CommandKind>;
  { Descriptor<P>::apply(ctx, record) } -> std::same_as<CoreResult<CommandOutcome>>;
};

template <std::size_t I>
const auto& payload_at(const NorvaCommand& command) {
  // The `get_if` result is dereferenced unchecked, so `I` must be the alternative the command
  // holds; dispatching by `payload.index()` ensures that.
  return *std::get_if<I>(&command.payload);
}

template <std::size_t I>
constexpr PayloadOps ops_at() {
  using P = std::variant_alternative_t<I, NorvaCommand::Payload>;
  static_assert(Described<P>, "every command record has a Descriptor (descriptors.hpp)");
  using D = Descriptor<P>;
  PayloadOps ops{};
  ops.kind = D::kind;
  ops.read = [](const json::Payload& payload) -> json::Result<NorvaCommand> {
    auto read = D::read(payload);
    if (!read) return std::unexpected(std::move(read.error()));
    return NorvaCommand(std::move(*read));
  };
  ops.write = [](json::Writer& writer, const NorvaCommand& command) {
    D::write(writer, payload_at<I>(command));
  };
  ops.apply = [](ExecContext& ctx, const NorvaCommand& command) {
    return D::apply(ctx, payload_at<I>(command));
  };
  // A guard that takes a depth marks a descriptor whose reach is a function of the command, as for
  // pasteRange or compound. The two go together: the other branch reads `D::reach` as a constant
  // and drops the depth.
  if constexpr (requires(const model::Workbook& workbook, const P& payload) {
                  D::guard(workbook, payload, std::size_t{});
                }) {
    ops.guard = [](const model::Workbook& workbook, const NorvaCommand& command,
                   std::size_t depth) { return D::guard(workbook, payload_at<I>(command), depth); };
    ops.reach = [](const NorvaCommand& command, std::size_t depth) {
      return D::reach(payload_at<I>(command), depth);
    };
  } else {
    ops.guard = [](const model::Workbook& workbook, const NorvaCommand& command, std::size_t) {
      return D::guard(workbook, payload_at<I>(command));
    };
    ops.reach = [](const NorvaCommand&, std::size_t) { return D::reach; };
  }
  if constexpr (requires(P & record) {
                  { record.sheet } -> std::same_as<SheetId&>;
                }) {
    ops.sheet = [](NorvaCommand& command) -> SheetId* {
      return &std::get_if<I>(&command.payload)->sheet;
    };
  } else {
    ops.sheet = [](NorvaCommand&) -> SheetId* { return nullptr; };
  }
  return ops;
}

constexpr std::size_t kPayloadCount = std::variant_size_v<NorvaCommand::Payload>;

constexpr auto kOps = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<PayloadOps, kPayloadCount>{ops_at<I>()...};
}
(std::make_index_sequence<kPayloadCount>{});

// `kPayloadOf` stores alternatives as `std::uint8_t`, so the count must stay small enough for the
// cast to lose nothing.
static_assert(kPayloadCount < 0xFF);

// Each kind's alternative.
constexpr auto kPayloadOf = [] {
  // Starts zeroed, so a kind without a record would silently map to alternative 0, and of two
  // records with one kind the later would win. `kinds_complete` rules out both.
  std::array<std::uint8_t, kCommandKindCount> of{};
  for (std::size_t alt = 0; alt < kPayloadCount; ++alt) {
    of[static_cast<std::size_t>(kOps[alt].kind)] = static_cast<std::uint8_t>(alt);
  }
  return of;
}();

// Every kind has exactly one record.
constexpr bool kinds_complete() {
  std::array<int, kCommandKindCount> owners{};
  for (const PayloadOps& ops : kOps)
    ++owners[static_cast<std::size_t>(ops.kind)];
  for (int count : owners) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(kinds_complete(), "each command kind has exactly one descriptor");

// The variant must hold a value: a valueless one has index `npos`, which is no row of the table.
const PayloadOps& ops_of(const NorvaCommand& command) {
  return kOps[command.payload.index()];
}

}  // namespace

std::string_view command_tag(CommandKind kind) {
  return kTags[static_cast<std::size_t>(kind)];
}

// An exact, case-sensitive match among the request kinds only; the tag of any other kind gives
// `nullopt`, though `command_tag` can return it.
std::optional<CommandKind> match_norva_command_name(std::string_view tag) {
  for (std::size_t kind_idx = 0; kind_idx < kRequestCommandKindCount; ++kind_idx) {
    if (kTags[kind_idx] == tag) return static_cast<CommandKind>(kind_idx);
  }
  return std::nullopt;
}

CommandKind NorvaCommand::kind() const {
  return ops_of(*this).kind;
}

// Only a non-empty array is an error: one with 2 items reports length 2 at the payload's end,
// while an empty array or an object passes.
std::optional<json::Error> unit_payload_fault(const json::Payload& payload) {
  if (payload.is_array && !payload.items.empty()) {
    return json::invalid_length(payload.items.size(), "fewer elements in array", payload.end);
  }
  return std::nullopt;
}

json::Result<NorvaCommand> read_norva_command_tagged(const json::Value& value) {
  auto tagged = json::read_tagged(value, kCommandTags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // The matched index counts within the leading part of `kTags`, so it is also the kind's number.
  // Kinds and variant alternatives may be ordered differently, hence the step through
  // `kPayloadOf`.
  return kOps[kPayloadOf[tagged->index]].read(tagged->payload);
}

void write_norva_command(json::Writer& writer, const NorvaCommand& command) {
  const PayloadOps& ops = ops_of(command);
  writer.begin_object();
  writer.key("type");
  writer.string(command_tag(ops.kind));
  // Adds the record's fields to the object already open, beside "type", not in a nested one.
  ops.write(writer, command);
  writer.end_object();
}

std::vector<KindShape> command_shapes() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    std::vector<KindShape> shapes;
    shapes.reserve(kPayloadCount);
    (
        [&shapes] {
          using D = Descriptor<std::variant_alternative_t<I, NorvaCommand::Payload>>;
          // Leaves only the lambda for this alternative; the fold goes on with the next.
          if (static_cast<std::size_t>(D::kind) >= kRequestCommandKindCount) return;
          KindShape& kind = shapes.emplace_back(KindShape{command_tag(D::kind), {}});
          D::describe(kind.shape);
        }(),
        ...);
    return shapes;
  }(std::make_index_sequence<kPayloadCount>{});
}

Reach command_reach(const NorvaCommand& command, std::size_t depth) {
  return ops_of(command).reach(command, depth);
}

CoreResult<void> command_guard(const model::Workbook& workbook, const NorvaCommand& command,
                               std::size_t depth) {
  return ops_of(command).guard(workbook, command, depth);
}

CoreResult<CommandOutcome> command_apply(ExecContext& ctx, const NorvaCommand& command) {
  return ops_of(command).apply(ctx, command);
}

// The pointer reaches into the command itself, so writing through it changes the command, and it
// is good only while that payload stays in place.
SheetId* command_sheet(NorvaCommand& command) {
  return ops_of(command).sheet(command);
}

}  // namespace norva::core

void norva::platform::json::Write<norva::core::NorvaCommand>::write(
    Writer& writer, const norva::core::NorvaCommand& command) {
  norva::core::write_norva_command(writer, command);
}
