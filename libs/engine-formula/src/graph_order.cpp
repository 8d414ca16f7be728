#include "graph_order.hpp"

#include <functional>
#include <queue>
#include <stdexcept>
#include <tuple>

#include "key_sort.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula::order {

void fail_check(const char* what) { throw std::logic_error(what); }

namespace {

using MinHeap =
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<std::uint32_t>>;

// A set of numbers below a bound that hands out its smallest member first. Each level keeps one
// bit per word of the level below that has a bit set, so a look for the next member scans a few
// words even across long empty stretches. A recalculation takes millions of nodes through it,
// where a heap would sift at each push and pop.
class ReadySet {
 public:
  explicit ReadySet(std::uint32_t bound) {
    std::size_t size = bound;
    do {
      size = (size + 63) / 64;
      levels_.emplace_back(size, 0);
    } while (size > 1);
  }

  void insert(std::uint32_t number) {
    // Nothing below the cursor is a member; a number below it moves it back.
    cursor_ = std::min(cursor_, number);
    for (std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[number / 64];
      const bool had_bits = word != 0;
      word |= std::uint64_t{1} << (number % 64);
      if (had_bits) break;
      number /= 64;
    }
  }

  // The smallest member, taken out; false when the set is empty.
  bool pop(std::uint32_t& number) {
    const std::uint64_t found = next(0, cursor_);
    if (found == kNone) return false;
    cursor_ = number = static_cast<std::uint32_t>(found);
    for (std::uint64_t bit = found; std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[bit / 64];
      word &= ~(std::uint64_t{1} << (bit % 64));
      if (word != 0) break;
      bit /= 64;
    }
    return true;
  }

 private:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  // The smallest member of `level` at or above `from`.
  std::uint64_t next(std::size_t level, std::uint64_t from) const {
    const std::vector<std::uint64_t>& words = levels_[level];
    std::uint64_t index = from / 64;
    if (index >= words.size()) return kNone;
    const std::uint64_t here = words[index] & (~std::uint64_t{0} << (from % 64));
    if (here != 0) return index * 64 + static_cast<std::uint64_t>(std::countr_zero(here));
    if (level + 1 == levels_.size()) return kNone;
    index = next(level + 1, index + 1);
    if (index == kNone) return kNone;
    return index * 64 + static_cast<std::uint64_t>(std::countr_zero(words[index]));
  }

  std::vector<std::vector<std::uint64_t>> levels_;
  std::uint32_t cursor_ = 0;
};

}  // namespace

std::vector<CellRef> to_cells(std::span<const std::uint32_t> nodes, const NodeGraph& graph) {
  std::vector<CellRef> out;
  out.reserve(nodes.size());
  for (std::uint32_t node : nodes)
    out.push_back(unpack_cell(graph.keys[node]));
  return out;
}

std::vector<std::uint64_t> sorted_keys(const FlatSet& nodes) {
  std::vector<std::uint64_t> keys = nodes.keys();
  sort_keys(keys);
  return keys;
}

std::vector<std::uint32_t> nodes_by_key(std::span<const std::uint64_t> keys) {
  struct Entry {
    std::uint64_t key;
    std::uint32_t node;
  };
  const std::uint32_t count = static_cast<std::uint32_t>(keys.size());
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::uint32_t node = 0; node < count; ++node)
    entries.push_back({keys[node], node});
  sort_by_key(entries, [](const Entry& entry) { return entry.key; });
  std::vector<std::uint32_t> nodes;
  nodes.reserve(count);
  for (const Entry& entry : entries)
    nodes.push_back(entry.node);
  return nodes;
}

KahnResult kahn(const NodeGraph& graph) {
  const std::uint32_t count = static_cast<std::uint32_t>(graph.keys.size());
  KahnResult result;
  result.in_degree.assign(count, 0);
  for (std::uint32_t target : graph.targets)
    ++result.in_degree[target];
  // The smallest ready cell key goes first, so the order does not depend on how nodes are
  // numbered. The ready set holds key ranks; a graph numbered in key order (every one built
  // from sorted keys, and a walk that meets cells ascending) has its numbers for ranks.
  std::vector<std::uint32_t> by_rank, rank;
  if (!std::ranges::is_sorted(graph.keys)) {
    by_rank = nodes_by_key(graph.keys);
    rank.resize(count);
    for (std::uint32_t at = 0; at < count; ++at)
      rank[by_rank[at]] = at;
  }
  auto rank_of = [&](std::uint32_t node) { return rank.empty() ? node : rank[node]; };
  ReadySet ready(count);
  for (std::uint32_t node = 0; node < count; ++node) {
    if (result.in_degree[node] == 0) ready.insert(rank_of(node));
  }
  result.order.reserve(count);
  for (std::uint32_t at = 0; ready.pop(at);) {
    const std::uint32_t node = by_rank.empty() ? at : by_rank[at];
    result.order.push_back(node);
    for (std::uint32_t dep : graph.deps(node)) {
      check(result.in_degree[dep] > 0, "node in set");
      if (--result.in_degree[dep] == 0) ready.insert(rank_of(dep));
    }
  }
  return result;
}

NodeGraph renumber_ascending(const NodeGraph& graph, std::vector<std::uint32_t>& in_degree) {
  const std::uint32_t count = static_cast<std::uint32_t>(graph.keys.size());
  const std::vector<std::uint32_t> by_key = nodes_by_key(graph.keys);
  std::vector<std::uint32_t> number(count);
  for (std::uint32_t rank = 0; rank < count; ++rank)
    number[by_key[rank]] = rank;
  NodeGraph sorted;
  sorted.keys.reserve(count);
  sorted.offsets.reserve(count + 1);
  sorted.offsets.push_back(0);
  sorted.targets.reserve(graph.targets.size());
  std::vector<std::uint32_t> degrees(count);
  for (std::uint32_t old : by_key) {
    sorted.keys.push_back(graph.keys[old]);
    degrees[number[old]] = in_degree[old];
    for (std::uint32_t dep : graph.deps(old))
      sorted.targets.push_back(number[dep]);
    sorted.offsets.push_back(static_cast<std::uint32_t>(sorted.targets.size()));
  }
  in_degree = std::move(degrees);
  return sorted;
}

std::vector<std::uint32_t> find_cycle(const NodeGraph& graph,
                                      const std::vector<std::uint32_t>& in_degree) {
  std::uint32_t count = static_cast<std::uint32_t>(graph.keys.size());
  std::vector<std::uint32_t> smallest_pred(count, ~0u);
  std::optional<std::uint32_t> start;
  for (std::uint32_t node = 0; node < count; ++node) {
    if (in_degree[node] == 0) continue;
    if (!start) start = node;
    for (std::uint32_t dep : graph.deps(node)) {
      if (in_degree[dep] > 0) smallest_pred[dep] = std::min(smallest_pred[dep], node);
    }
  }
  check(start.has_value(), "at least one node left");
  std::vector<std::uint32_t> path{*start};
  FlatMap<std::uint32_t> position;
  position.insert(*start, 0);
  for (;;) {
    std::uint32_t pred = smallest_pred[path.back()];
    check(pred != ~0u, "left node has a left predecessor");
    if (const std::uint32_t* at = position.find(pred)) {
      std::vector<std::uint32_t> cycle(path.begin() + *at, path.end());
      check(!cycle.empty(), "non-empty cycle");
      std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
      return cycle;
    }
    position.insert(pred, static_cast<std::uint32_t>(path.size()));
    path.push_back(pred);
  }
}

RecalcOrder order_components(const NodeGraph& graph, std::vector<CellRef> first_cycle) {
  std::uint32_t count = static_cast<std::uint32_t>(graph.keys.size());
  constexpr std::uint32_t kUnvisited = ~0u;
  std::vector<std::uint32_t> index(count, kUnvisited), low(count, 0), component(count, 0);
  std::vector<bool> on_stack(count, false);
  std::vector<std::uint32_t> tarjan_stack;
  struct Frame {
    std::uint32_t node;
    std::uint32_t next;
  };
  std::vector<Frame> frames;
  std::uint32_t counter = 0;
  std::uint32_t components = 0;
  for (std::uint32_t root = 0; root < count; ++root) {
    if (index[root] != kUnvisited) continue;
    index[root] = low[root] = counter++;
    tarjan_stack.push_back(root);
    on_stack[root] = true;
    frames.push_back({root, 0});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      std::span<const std::uint32_t> deps = graph.deps(frame.node);
      if (frame.next < deps.size()) {
        std::uint32_t dep = deps[frame.next++];
        if (index[dep] == kUnvisited) {
          index[dep] = low[dep] = counter++;
          tarjan_stack.push_back(dep);
          on_stack[dep] = true;
          frames.push_back({dep, 0});
        } else if (on_stack[dep]) {
          low[frame.node] = std::min(low[frame.node], index[dep]);
        }
        continue;
      }
      std::uint32_t node = frame.node;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().node] = std::min(low[frames.back().node], low[node]);
      if (low[node] == index[node]) {
        for (;;) {
          check(!tarjan_stack.empty(), "v is on the stack");
          std::uint32_t member = tarjan_stack.back();
          tarjan_stack.pop_back();
          on_stack[member] = false;
          component[member] = components;
          if (member == node) break;
        }
        ++components;
      }
    }
  }
  std::vector<std::vector<std::uint32_t>> members(components);
  for (std::uint32_t node = 0; node < count; ++node)
    members[component[node]].push_back(node);
  RecalcOrder result;
  std::vector<std::vector<std::uint32_t>> successors(components);
  std::vector<std::uint32_t> in_degree(components, 0);
  FlatSet seen_edges;
  for (std::uint32_t node = 0; node < count; ++node) {
    for (std::uint32_t dep : graph.deps(node)) {
      std::uint32_t from = component[node], to = component[dep];
      if (from == to) {
        if (dep == node) result.cycle_cells.insert(graph.keys[node], {});
        continue;
      }
      if (seen_edges.try_emplace((std::uint64_t{from} << 32) | to).second) {
        successors[from].push_back(to);
        ++in_degree[to];
      }
    }
  }
  for (const auto& group : members) {
    if (group.size() < 2) continue;
    for (std::uint32_t node : group)
      result.cycle_cells.insert(graph.keys[node], {});
  }
  // Members are ascending, so a component's smallest member identifies it in the heap.
  MinHeap ready;
  for (std::uint32_t c = 0; c < components; ++c) {
    if (in_degree[c] == 0) ready.push(members[c].front());
  }
  result.order.reserve(count);
  while (!ready.empty()) {
    std::uint32_t c = component[ready.top()];
    ready.pop();
    for (std::uint32_t node : members[c])
      result.order.push_back(unpack_cell(graph.keys[node]));
    for (std::uint32_t next : successors[c]) {
      if (--in_degree[next] == 0) ready.push(members[next].front());
    }
  }
  result.first_cycle = std::move(first_cycle);
  return result;
}

std::optional<RecalcOrder> order_by_runs(NodeGraph& graph,
                                         std::span<const std::uint32_t> records) {
  // Below this many cells a run on average, ordering the cells one by one costs no more.
  constexpr std::size_t kShortestRuns = 16;
  const std::uint32_t count = static_cast<std::uint32_t>(graph.keys.size());
  if (count == 0) return std::nullopt;
  // A key holds the column in its low bits and the row above them: the next row's key in one
  // column is one row step up. Only runs met down the rows are taken: a run met up them (a chain
  // read from below, anchors listed from the bottom) keeps the order the cells give, in which
  // the passes that spills ask for are counted.
  const std::uint64_t kRowStep = pack_cell(CellRef{0, 1, 0});
  std::vector<std::uint32_t> starts{0};
  for (std::uint32_t node = 1; node < count; ++node) {
    if (graph.keys[node] == graph.keys[node - 1] + kRowStep) continue;
    if ((starts.size() + 1) * kShortestRuns > count) return std::nullopt;
    starts.push_back(node);
  }
  const std::uint32_t runs = static_cast<std::uint32_t>(starts.size());
  starts.push_back(count);
  // Each run's edges to other runs, a repeat of the last one left out: the nodes of a run
  // mostly feed the same few runs. Within a run, nodes read only earlier nodes (forward) or
  // only later ones (backward), or the run cannot go whole.
  enum Way : std::uint8_t { kNone = 0, kForward = 1, kBackward = 2 };
  std::vector<std::uint8_t> way(runs, kNone);
  // Runs are read in parts of whole runs, each part cut once it holds this many nodes.
  constexpr std::uint32_t kNodesPerPart = 1u << 16;
  std::vector<std::uint32_t> part_runs{0};  // the first run of each part
  for (std::uint32_t run = 1; run < runs; ++run) {
    if (starts[run] - starts[part_runs.back()] >= kNodesPerPart) part_runs.push_back(run);
  }
  part_runs.push_back(runs);
  struct Part {
    std::vector<std::uint32_t> targets;
    std::vector<std::uint32_t> ends;  // past each run's targets
    bool whole = true;  // no run of the part reads itself both ways, nor a node itself
  };
  std::vector<Part> read_parts(part_runs.size() - 1);
  platform::shared_worker_pool().run(read_parts.size(), [&](std::size_t at) {
    Part& part = read_parts[at];
    for (std::uint32_t run = part_runs[at]; run < part_runs[at + 1] && part.whole; ++run) {
      const std::uint32_t first = starts[run], end = starts[run + 1];
      const std::size_t own = part.targets.size();
      for (std::uint32_t node = first; node < end && part.whole; ++node) {
        for (std::uint32_t dep : graph.deps(node)) {
          if (dep >= first && dep < end) {
            way[run] |= dep > node ? kForward : kBackward;
            part.whole = dep != node && way[run] != (kForward | kBackward);
            if (!part.whole) break;
            continue;
          }
          if (part.targets.size() > own) {
            const std::uint32_t last = part.targets.back();
            if (dep >= starts[last] && dep < starts[last + 1]) continue;
          }
          const auto target = std::upper_bound(starts.begin(), starts.end(), dep) - starts.begin();
          part.targets.push_back(static_cast<std::uint32_t>(target - 1));
        }
      }
      part.ends.push_back(static_cast<std::uint32_t>(part.targets.size()));
    }
  });
  std::vector<std::uint32_t> run_offsets{0};
  std::vector<std::uint32_t> run_targets;
  std::vector<std::uint32_t> in_degree(runs, 0);
  run_offsets.reserve(runs + 1);
  for (const Part& part : read_parts) {
    if (!part.whole) return std::nullopt;
    const auto base = static_cast<std::uint32_t>(run_targets.size());
    for (const std::uint32_t end : part.ends)
      run_offsets.push_back(base + end);
    for (const std::uint32_t target : part.targets)
      ++in_degree[target];
    run_targets.insert(run_targets.end(), part.targets.begin(), part.targets.end());
  }
  // Kahn's walk over the runs gives each its depth: the longest chain of runs it reads. Runs of
  // one depth read none of one another, so they go in any order: those reading no cell of
  // their own first, together a free stretch, then the others, each group by its first cell.
  std::vector<std::uint32_t> depth(runs, 0);
  std::vector<std::uint32_t> ready;
  for (std::uint32_t run = 0; run < runs; ++run) {
    if (in_degree[run] == 0) ready.push_back(run);
  }
  for (std::size_t at = 0; at < ready.size(); ++at) {
    const std::uint32_t run = ready[at];
    for (std::uint32_t edge = run_offsets[run]; edge < run_offsets[run + 1]; ++edge) {
      const std::uint32_t target = run_targets[edge];
      depth[target] = std::max(depth[target], depth[run] + 1);
      if (--in_degree[target] == 0) ready.push_back(target);
    }
  }
  // Runs reading each other both ways: only the cells can be put in order.
  if (ready.size() < runs) return std::nullopt;
  // The runs go whole now: the cells' edges go before the order is laid, which may take their
  // room.
  release(graph.offsets);
  release(graph.targets);
  std::vector<std::uint32_t>& run_order = ready;
  std::ranges::sort(run_order, {}, [&](std::uint32_t run) {
    return std::tuple(depth[run], way[run] != kNone, graph.keys[starts[run]]);
  });
  RecalcOrder result;
  RecalcOrder::Stretch stretch;
  const auto close = [&] {
    if (stretch.end - stretch.begin >= kShortestFreeStretch)
      result.free_stretches.push_back(stretch);
    stretch = {};
  };
  // The place in the order where each run of the run order starts.
  std::vector<std::uint32_t> places(runs + 1, count);
  std::uint32_t first = 0;
  for (std::size_t at = 0; at < run_order.size(); ++at) {
    const std::uint32_t run = run_order[at];
    places[at] = first;
    if (at > 0 && depth[run_order[at - 1]] != depth[run]) close();
    if (way[run] == kNone) {
      if (stretch.end != first) stretch.begin = first;
      stretch.end = first + (starts[run + 1] - starts[run]);
    } else {
      close();
    }
    first += starts[run + 1] - starts[run];
  }
  close();
  // The cells are laid in their places in parts fixed by size.
  constexpr std::uint32_t kPlacedPerPart = 1u << 16;
  result.order.resize(count);
  if (!records.empty()) result.records.resize(count);
  const std::size_t parts = (count + kPlacedPerPart - 1) / kPlacedPerPart;
  platform::shared_worker_pool().run(parts, [&](std::size_t part) {
    const auto from = static_cast<std::uint32_t>(part * kPlacedPerPart);
    const std::uint32_t to = std::min(count, from + kPlacedPerPart);
    auto at = static_cast<std::size_t>(std::upper_bound(places.begin(), places.end() - 1, from) -
                                       places.begin() - 1);
    for (std::uint32_t place = from; place < to; ++at) {
      const std::uint32_t run = run_order[at];
      const std::uint32_t end = std::min(to, places[at + 1]);
      for (; place < end; ++place) {
        const std::uint32_t step = place - places[at];
        const std::uint32_t node =
            way[run] == kBackward ? starts[run + 1] - 1 - step : starts[run] + step;
        result.order[place] = unpack_cell(graph.keys[node]);
        if (!records.empty()) result.records[place] = records[node];
      }
    }
  });
  return result;
}

RecalcOrder ascending_order(std::span<const std::uint64_t> keys,
                            std::span<const std::uint32_t> records) {
  // Keys met in order (a load in row order, a walk of independent cells) need no permutation.
  std::vector<std::uint32_t> sorted;
  if (!std::ranges::is_sorted(keys)) sorted = nodes_by_key(keys);
  auto node_at = [&](std::size_t i) { return sorted.empty() ? i : std::size_t{sorted[i]}; };
  RecalcOrder result;
  result.order.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    result.order.push_back(unpack_cell(keys[node_at(i)]));
  if (!records.empty()) {
    result.records.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      result.records.push_back(records[node_at(i)]);
  }
  return result;
}

}  // namespace norva::formula::order
