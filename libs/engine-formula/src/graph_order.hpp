// Ordering the cells of a recalculation: a graph of cells and their dependents, put in order by
// taking the smallest ready cell first, and for a cyclic graph its first cycle and its
// components in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "norva/engine_formula/graph.hpp"

namespace norva::formula::order {

[[noreturn, gnu::noinline]] void fail_check(const char* what);

// Inline, with the throw kept out of line: a shift checks every record it moves.
inline void check(bool holds, const char* what) {
  if (!holds) [[unlikely]]
    fail_check(what);
}

// Nodes of an ordering problem with their dependents, numbered in ascending cell order unless
// said otherwise.
struct NodeGraph {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> targets;
  std::span<const std::uint32_t> deps(std::uint32_t node) const {
    return {targets.data() + offsets[node], targets.data() + offsets[node + 1]};
  }
};

struct KahnResult {
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> in_degree;
};

template <typename T>
void release(std::vector<T>& items) {
  std::vector<T>().swap(items);
}

// The keys ascending; deps_of(i, out) appends the dependents of keys[i], in any order.
template <typename DepsOf>
NodeGraph build_node_graph(std::vector<std::uint64_t> keys, DepsOf&& deps_of) {
  NodeGraph graph;
  graph.keys = std::move(keys);
  graph.offsets.reserve(graph.keys.size() + 1);
  graph.offsets.push_back(0);
  std::vector<std::uint64_t> found;
  for (std::uint32_t i = 0; i < graph.keys.size(); ++i) {
    found.clear();
    deps_of(i, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (std::uint64_t dep : found) {
      auto target = std::lower_bound(graph.keys.begin(), graph.keys.end(), dep);
      check(target != graph.keys.end() && *target == dep, "node set closed under dependents");
      graph.targets.push_back(static_cast<std::uint32_t>(target - graph.keys.begin()));
    }
    graph.offsets.push_back(static_cast<std::uint32_t>(graph.targets.size()));
  }
  return graph;
}

std::vector<CellRef> to_cells(std::span<const std::uint32_t> nodes, const NodeGraph& graph);
std::vector<std::uint64_t> sorted_keys(const FlatSet& nodes);
// The nodes (indices of the keys) in ascending key order; a walk's few ascending runs are
// merged by the sort.
std::vector<std::uint32_t> nodes_by_key(std::span<const std::uint64_t> keys);
// The smallest ready node first; a cyclic graph leaves nodes out, with their in-degrees.
KahnResult kahn(const NodeGraph& graph);
// The same graph with its nodes numbered in ascending key order, the in-degrees carried along.
NodeGraph renumber_ascending(const NodeGraph& graph, std::vector<std::uint32_t>& in_degree);
// One cycle among the nodes Kahn's walk left.
std::vector<std::uint32_t> find_cycle(const NodeGraph& graph,
                                      const std::vector<std::uint32_t>& in_degree);
// Strongly connected components (Tarjan, explicit frames), ordered as a DAG of components.
RecalcOrder order_components(const NodeGraph& graph, std::vector<CellRef> first_cycle);
// Free stretches shorter than this are left out: sharing them out would cost more than it saves.
inline constexpr std::uint32_t kShortestFreeStretch = 8192;
// The order by runs: each stretch of nodes, as numbered, of one sheet and column at rows one
// after another, met down the rows, is a run, evaluated whole, its rows ascending or, when it
// reads itself downwards, descending. Runs go by depth (the longest chain of runs they read);
// within a depth, the runs that read no cell of their own go first, as one free stretch, then
// the others, each group by its first cell. None when the runs are too short to pay, or when
// they cannot be put in order whole (a run reading itself both ways, runs reading each other, a
// cycle): the cells are ordered one by one then. `records` holds the graph record of each node.
// With an order, the graph's edges are released.
std::optional<RecalcOrder> order_by_runs(NodeGraph& graph,
                                         std::span<const std::uint32_t> records);
// The cells ascending, with the record of each where `records` (one per key) is given.
RecalcOrder ascending_order(std::span<const std::uint64_t> keys,
                            std::span<const std::uint32_t> records);

// Nodes may be numbered in any order; a cyclic graph is numbered ascending for the cycle search.
// `records` holds the graph record of each node, or nothing; key_of(record) is its cell key.
// With `as_numbered`, a graph without edges keeps its numbering for its order.
template <typename KeyOf>
RecalcOrder order_node_graph(NodeGraph graph, bool ascending, std::vector<std::uint32_t> records,
                             KeyOf&& key_of, bool as_numbered = false) {
  if (graph.targets.empty() && as_numbered) {
    RecalcOrder result;
    result.order.reserve(graph.keys.size());
    for (const std::uint64_t key : graph.keys)
      result.order.push_back(unpack_cell(key));
    result.records = std::move(records);
    return result;
  }
  // No node waits for another, so the order is the ascending keys, as the walk below gives.
  if (graph.targets.empty()) return ascending_order(graph.keys, records);
  KahnResult sorted = kahn(graph);
  if (sorted.order.size() == graph.keys.size()) {
    // The edges and degrees go before the cells are listed: at a million nodes that list is
    // the largest of them all. With records, the keys go too (each record knows its cell), and
    // the node order becomes the record order in place.
    release(graph.offsets);
    release(graph.targets);
    release(sorted.in_degree);
    RecalcOrder result;
    if (records.empty()) {
      result.order = to_cells(sorted.order, graph);
      return result;
    }
    release(graph.keys);
    for (std::uint32_t& node : sorted.order)
      node = records[node];
    release(records);
    result.order.reserve(sorted.order.size());
    for (std::uint32_t record : sorted.order)
      result.order.push_back(unpack_cell(key_of(record)));
    result.records = std::move(sorted.order);
    return result;
  }
  release(records);
  if (ascending) {
    return order_components(graph, to_cells(find_cycle(graph, sorted.in_degree), graph));
  }
  const NodeGraph renumbered = renumber_ascending(graph, sorted.in_degree);
  return order_components(renumbered,
                          to_cells(find_cycle(renumbered, sorted.in_degree), renumbered));
}

}  // namespace norva::formula::order
