#pragma once
// Records of lines kept as runs of equal records: a filter hides a million rows in a few thousand
// runs, so writing, walking, moving and copying them costs per run, not per line. Lines no run
// holds carry the default record `T{}`. Neighbouring runs always differ and no run holds the
// default, so two maps of the same lines compare equal.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <utility>

namespace norva::platform {

template <class T>
class RunMap {
 public:
  struct Run {
    std::uint32_t last = 0;
    T value{};
    friend bool operator==(const Run&, const Run&) = default;
  };
  // Keyed by each run's first line.
  using Runs = std::map<std::uint32_t, Run>;
  using const_iterator = typename Runs::const_iterator;

  const Runs& runs() const { return runs_; }
  bool empty() const { return runs_.empty(); }

  static const T& default_value() {
    static const T value{};
    return value;
  }

  // The first run that ends at or after `line`.
  const_iterator first_reaching(std::uint32_t line) const {
    auto it = runs_.upper_bound(line);
    if (it != runs_.begin() && std::prev(it)->second.last >= line) return std::prev(it);
    return it;
  }
  const T& at(std::uint32_t line) const {
    const auto it = first_reaching(line);
    return it != runs_.end() && it->first <= line ? it->second.value : default_value();
  }

  // Calls `visit(line, value)` for every line of [first, last] that a run holds, ascending.
  template <class Visit>
  void for_each_line(Visit&& visit, std::uint32_t first = 0,
                     std::uint32_t last = UINT32_MAX) const {
    for (auto it = first_reaching(first); it != runs_.end() && it->first <= last; ++it) {
      const std::uint32_t end = std::min(it->second.last, last);
      for (std::uint64_t line = std::max(it->first, first); line <= end; ++line)
        visit(static_cast<std::uint32_t>(line), it->second.value);
    }
  }

  // Calls `visit(from, to, value)` for the stretches of one record that make up [first, last],
  // ascending; the stretches between runs hold the default record.
  template <class Visit>
  void for_each_stretch(std::uint32_t first, std::uint32_t last, Visit&& visit) const {
    std::uint64_t from = first;
    for (auto it = first_reaching(first); from <= last; ++it) {
      if (it == runs_.end() || it->first > last) {
        visit(static_cast<std::uint32_t>(from), last, default_value());
        return;
      }
      if (it->first > from) visit(static_cast<std::uint32_t>(from), it->first - 1, default_value());
      const std::uint32_t to = std::min(it->second.last, last);
      visit(std::max(it->first, static_cast<std::uint32_t>(from)), to, it->second.value);
      from = std::uint64_t{to} + 1;
    }
  }

  // Every line of [first, last] gets `value`; true when some line changed.
  bool assign(std::uint32_t first, std::uint32_t last, const T& value) {
    const bool to_default = value == default_value();
    auto it = runs_.upper_bound(first);
    if (it != runs_.begin() && std::prev(it)->second.last >= first) --it;
    if (it == runs_.end() || it->first > last) {
      if (to_default) return false;
    } else if (it->first <= first && it->second.last >= last && it->second.value == value) {
      return false;
    }
    // The nodes the write may add are made before anything changes: a failed allocation leaves
    // the map as it was.
    typename Runs::node_type right;
    if (const auto after = runs_.upper_bound(last); after != runs_.begin()) {
      if (const auto reaching = std::prev(after); reaching->second.last > last)
        right = make_node(last + 1, reaching->second);
    }
    typename Runs::node_type added;
    if (!to_default) added = make_node(first, Run{last, value});
    // The runs that meet [first, last] keep only what lies outside it.
    while (it != runs_.end() && it->first <= last) {
      if (it->first < first) {
        it->second.last = first - 1;
        ++it;
      } else {
        it = runs_.erase(it);
      }
    }
    if (!right.empty()) it = runs_.insert(it, std::move(right));
    if (to_default) return true;
    std::uint32_t end = last;
    if (it != runs_.end() && std::uint64_t{last} + 1 == it->first && it->second.value == value) {
      end = it->second.last;
      it = runs_.erase(it);
    }
    if (it != runs_.begin()) {
      const auto before = std::prev(it);
      if (std::uint64_t{before->second.last} + 1 == first && before->second.value == value) {
        before->second.last = end;
        return true;
      }
    }
    added.mapped().last = end;
    runs_.insert(it, std::move(added));
    return true;
  }

  // A stretch of lines that takes one value.
  struct Stretch {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    T value{};
  };

  // Every line of each stretch gets its value; true when some line changed. Many stretches
  // ascending and apart (a filter's hundreds of thousands) are merged with the runs in one walk
  // that builds the map afresh, made whole before it replaces the old one; others are assigned
  // one after another.
  bool assign_all(std::span<const Stretch> stretches) {
    constexpr std::size_t kMergedFrom = 64;
    const bool apart = std::adjacent_find(stretches.begin(), stretches.end(),
                                          [](const Stretch& a, const Stretch& b) {
                                            return a.last >= b.first;
                                          }) == stretches.end();
    if (!apart || stretches.size() < kMergedFrom || stretches.size() * 4 < runs_.size()) {
      bool changed = false;
      for (const Stretch& stretch : stretches)
        changed = assign(stretch.first, stretch.last, stretch.value) || changed;
      return changed;
    }
    Runs out;
    auto it = runs_.begin();
    std::uint64_t kept_from = 0;  // the lines below were written already
    // The old runs' lines from `kept_from` to `to`.
    const auto keep_until = [&](std::uint64_t to) {
      for (; it != runs_.end() && it->first <= to; ++it) {
        const std::uint64_t from = std::max<std::uint64_t>(it->first, kept_from);
        const std::uint64_t end = std::min<std::uint64_t>(it->second.last, to);
        if (from <= end)
          append(out, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(end),
                 it->second.value);
        if (it->second.last > to) return;
      }
    };
    for (const Stretch& stretch : stretches) {
      if (stretch.first > 0) keep_until(stretch.first - 1);
      if (!(stretch.value == default_value()))
        append(out, stretch.first, stretch.last, stretch.value);
      kept_from = std::uint64_t{stretch.last} + 1;
    }
    keep_until(UINT32_MAX);
    if (out == runs_) return false;
    runs_.swap(out);
    return true;
  }

  // Moves the lines through an edit that keeps their order (inserting or deleting whole lines):
  // the lines between two neighbouring `cuts` (ascending) move alike, `move(line)` gives a line's
  // new place or none for a line the edit removes, and lines moved past `limit` drop off.
  template <class Move>
  void move_lines(std::span<const std::uint32_t> cuts, std::uint32_t limit, Move move) {
    Runs out;
    for (const auto& [first, run] : runs_) {
      std::uint32_t from = first;
      auto cut = std::upper_bound(cuts.begin(), cuts.end(), from);
      while (true) {
        const bool split = cut != cuts.end() && *cut <= run.last;
        const std::uint32_t to = split ? *cut - 1 : run.last;
        if (const std::optional<std::uint32_t> target = move(from); target && *target <= limit) {
          const auto end = static_cast<std::uint32_t>(
              std::min<std::uint64_t>(std::uint64_t{*target} + (to - from), limit));
          append(out, *target, end, run.value);
        }
        if (!split) break;
        from = *cut;
        cut = std::upper_bound(cut, cuts.end(), from);
      }
    }
    runs_ = std::move(out);
  }

  // Reads lines in ascending order stepping from run to run; a line before the last one asked
  // starts a search again.
  class Cursor {
   public:
    explicit Cursor(const RunMap& map) : map_(&map), at_(map.runs_.begin()) {}
    const T& at(std::uint32_t line) {
      constexpr int kSteps = 8;  // runs stepped over before a search is cheaper
      const auto end = map_->runs_.end();
      if (line < asked_) {
        at_ = map_->first_reaching(line);
      } else {
        int steps = 0;
        while (at_ != end && at_->second.last < line && steps++ < kSteps)
          ++at_;
        if (at_ != end && at_->second.last < line) at_ = map_->first_reaching(line);
      }
      asked_ = line;
      return at_ != end && at_->first <= line ? at_->second.value : default_value();
    }

   private:
    const RunMap* map_;
    const_iterator at_;
    std::uint32_t asked_ = 0;
  };

  // Calls `visit(first, last, in_a, in_b)` for each stretch of lines whose records differ
  // between the two maps, ascending; a stretch holds one record in each.
  template <class Visit>
  friend void for_each_difference(const RunMap& a, const RunMap& b, Visit&& visit) {
    constexpr std::uint64_t kBeyond = std::uint64_t{UINT32_MAX} + 1;
    std::uint64_t line = 0;
    auto in_a = a.runs_.begin();
    auto in_b = b.runs_.begin();
    // The record of a map at `line` and the first line after it where that may change.
    const auto state = [&](auto& it, const Runs& runs) -> std::pair<const T*, std::uint64_t> {
      while (it != runs.end() && it->second.last < line)
        ++it;
      if (it == runs.end()) return {&default_value(), kBeyond};
      if (it->first <= line) return {&it->second.value, std::uint64_t{it->second.last} + 1};
      return {&default_value(), it->first};
    };
    while (line < kBeyond && (in_a != a.runs_.end() || in_b != b.runs_.end())) {
      const auto [value_a, end_a] = state(in_a, a.runs_);
      const auto [value_b, end_b] = state(in_b, b.runs_);
      const std::uint64_t end = std::min(end_a, end_b);
      if (!(*value_a == *value_b)) {
        visit(static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(end - 1), *value_a,
              *value_b);
      }
      line = end;
    }
  }

  friend bool operator==(const RunMap&, const RunMap&) = default;

 private:
  static typename Runs::node_type make_node(std::uint32_t first, const Run& run) {
    Runs one;
    one.emplace(first, run);
    return one.extract(one.begin());
  }

  static void append(Runs& out, std::uint32_t first, std::uint32_t last, const T& value) {
    if (!out.empty()) {
      Run& back = std::prev(out.end())->second;
      if (std::uint64_t{back.last} + 1 == first && back.value == value) {
        back.last = last;
        return;
      }
    }
    out.emplace_hint(out.end(), first, Run{last, value});
  }

  Runs runs_;
};

}  // namespace norva::platform
