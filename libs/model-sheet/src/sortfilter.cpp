/*
 * Turns cell values into sort keys and finds the order of lines under several keys. Values pass
 * through sort_key_of_value or to_sort_value into a variant whose alternative index ranks unlike
 * kinds. Two routes then lead to an order: the compare functions judge one pair at a time, while
 * SortKeyColumns keeps a kind byte and a 64-bit payload per line and key, which permutation()
 * sorts by counting passes. Both put blanks last in either direction and fold text through
 * lower_each_char, so a change of ordering rule in one belongs in the other too. Columns are
 * filled before permutation(), which uses them up.
 */
#include "norva/model_sheet/sortfilter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "norva/platform/unicode.hpp"

namespace norva::model {

// Lower-cased one character at a time, so no mapping depends on the characters around it.
std::string lower_each_char(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string one;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      // ASCII needs no decoding: adding 32 turns 'A' (65) into 'a' (97), and other bytes below
      // 0x80 are kept as they are.
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : text[at]);
      ++at;
      continue;
    }
    // `at` moves by the bytes read from the source, while the lower-cased form may take a
    // different number of bytes, so offsets into `text` do not carry over to `out`.
    const platform::Utf8Step step = platform::next_scalar(text, at);
    one.clear();
    platform::append_utf8(one, step.scalar);
    out += platform::to_lower(one);
    at += step.length;
  }
  return out;
}

namespace {

// Scalars that are neither Ll nor Lu, such as digits and title-case letters, give 0, which leaves
// compare_case undecided at that place.
int case_of(char32_t scalar) {
  const std::string_view category = platform::general_category(scalar);
  return category == "Ll" ? -1 : category == "Lu" ? 1 : 0;
}

// The case walk of texts whose lower-cased forms are equal.
std::weak_ordering compare_case(std::string_view a, std::string_view b) {
  // Two offsets are kept because a capital and its small letter can differ in encoded length. The
  // first place with a small letter on one side and a capital on the other decides, small first:
  // "ab" against "aB" passes the equal 'a' and returns less at 'b'.
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const platform::Utf8Step x = platform::next_scalar(a, i), y = platform::next_scalar(b, j);
    const int cx = case_of(x.scalar), cy = case_of(y.scalar);
    if (cx == -1 && cy == 1) return std::weak_ordering::less;
    if (cx == 1 && cy == -1) return std::weak_ordering::greater;
    i += x.length;
    j += y.length;
  }
  return std::weak_ordering::equivalent;
}

std::weak_ordering reversed(std::weak_ordering order) {
  return order < 0   ? std::weak_ordering::greater
         : order > 0 ? std::weak_ordering::less
                     : std::weak_ordering::equivalent;
}

}  // namespace

// Case is a tie-break for the whole text, not for single letters: the folded forms are compared
// first, so "aB" precedes "ac" although it holds a capital. Only texts with equal folded forms
// reach compare_case, which relies on that to walk both in step. rank_texts applies the same rule
// to stored texts.
std::weak_ordering compare_text_for_sort(std::string_view a, std::string_view b,
                                         bool case_sensitive) {
  const std::string la = lower_each_char(a), lb = lower_each_char(b);
  if (const auto order = la <=> lb; order != 0) return order;
  if (!case_sensitive || a.empty()) return std::weak_ordering::equivalent;
  return compare_case(a, b);
}

std::weak_ordering compare_sort_values(const SortKeyValue& a, const SortKeyValue& b, bool ascending,
                                       bool case_sensitive) {
  const bool a_blank = std::holds_alternative<BlankKey>(a);
  const bool b_blank = std::holds_alternative<BlankKey>(b);
  // Blanks are settled before the direction is looked at, so a descending key does not bring them
  // to the top.
  if (a_blank || b_blank) {
    if (a_blank && b_blank) return std::weak_ordering::equivalent;
    return a_blank ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  std::weak_ordering order = std::weak_ordering::equivalent;
  // Values of different kinds are ordered by their place in the variant, which makes the order of
  // its alternatives part of the sort rules. Two errors match no branch below and stay equivalent.
  if (a.index() != b.index()) {
    order = a.index() <=> b.index();
  } else if (const auto* x = std::get_if<ListPosition>(&a)) {
    order = x->index <=> std::get<ListPosition>(b).index;
  } else if (const auto* x = std::get_if<double>(&a)) {
    // For doubles <=> yields a partial ordering, which does not convert to a weak one, hence the
    // two explicit comparisons.
    const double y = std::get<double>(b);
    order = *x < y   ? std::weak_ordering::less
            : y < *x ? std::weak_ordering::greater
                     : std::weak_ordering::equivalent;
  } else if (const auto* x = std::get_if<std::string>(&a)) {
    order = compare_text_for_sort(*x, std::get<std::string>(b), case_sensitive);
  } else if (const auto* x = std::get_if<bool>(&a)) {
    order = *x <=> std::get<bool>(b);
  }
  return ascending ? order : reversed(order);
}

// The first key that tells the rows apart decides and later ones are not looked at. The shortest
// of the three spans sets how many keys take part, so surplus values or keys are ignored, and no
// keys at all means equivalent.
std::weak_ordering compare_sort_rows(std::span<const SortKeyValue> a,
                                     std::span<const SortKeyValue> b,
                                     std::span<const SortKey> keys, bool case_sensitive) {
  const std::size_t n = std::min({a.size(), b.size(), keys.size()});
  for (std::size_t k = 0; k < n; ++k) {
    const std::weak_ordering order =
        compare_sort_values(a[k], b[k], keys[k].ascending, case_sensitive);
    if (order != 0) return order;
  }
  return std::weak_ordering::equivalent;
}

// `rows` is one flat array, line after line, with a value per key. Seven values under three keys
// make two lines, and the odd value is left out. With no keys the result is empty rather than an
// identity order, since the line count cannot be derived from the array.
std::vector<std::uint32_t> sort_permutation(std::span<const SortKeyValue> rows,
                                            std::span<const SortKey> keys, bool case_sensitive) {
  const std::size_t width = keys.size();
  const std::size_t count = width == 0 ? 0 : rows.size() / width;
  SortKeyColumns columns(count, keys, case_sensitive);
  for (std::size_t line = 0; line < count; ++line) {
    for (std::size_t k = 0; k < width; ++k)
      columns.set(line, k, rows[line * width + k]);
  }
  // permutation() is callable on an rvalue only, because it rewrites and releases the columns as
  // it goes.
  return std::move(columns).permutation();
}

namespace {

constexpr std::uint8_t kTextKind = 2;
// Also the highest kind number: stable_by_kind sizes its counters by it, so an alternative added
// after BlankKey would need this constant moved along.
constexpr std::uint8_t kBlankKind = 5;
static_assert(std::is_same_v<std::variant_alternative_t<kTextKind, SortKeyValue>, std::string> &&
              std::is_same_v<std::variant_alternative_t<kBlankKind, SortKeyValue>, BlankKey>);
// Descending keys map kind k to 4 - k, which turns 0..4 into 4..0 and leaves the blank kind 5
// outside the reversal.
constexpr std::uint8_t kLastRankedKind = 4;  // errors: blanks stay last either way

// A number's bits in an order that compares as the numbers do; -0 reads as 0.
std::uint64_t ordered_bits(double number) {
  // Negative zero compares equal to zero but has its sign bit set; assigning 0 gives both the same
  // bits, so they tie.
  if (number == 0) number = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  // Positive numbers get the top bit set, which puts them above the negatives; negatives are
  // inverted, because their raw bits grow as the value falls. So -2 becomes 0x3FFFFFFFFFFFFFFF, -1
  // becomes 0x400FFFFFFFFFFFFF, 0 becomes 0x8000000000000000 and 1 becomes 0xBFF0000000000000, in
  // rising order.
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// One stable counting pass per digit of `digit_bits` bits from bit `first` up to `end`, of
// entries that carry their own key; a digit in which no key differs (`varying`, counted from
// `first`) is passed over.
template <typename Entry, typename KeyOf>
void radix_passes(std::vector<Entry>& entries, unsigned first, unsigned end, unsigned digit_bits,
                  std::uint64_t varying, KeyOf key_of) {
  std::vector<Entry> scratch(entries.size());
  std::vector<std::size_t> counts(std::size_t{1} << digit_bits);
  const std::uint64_t mask = counts.size() - 1;
  for (unsigned shift = first; shift < end; shift += digit_bits) {
    // Passes run from the lowest digit up, and each keeps the order of the one before among equal
    // digits. A digit that is the same in all keys would move nothing, so leaving it out does not
    // change the result.
    if (((varying >> (shift - first)) & mask) == 0) continue;
    std::fill(counts.begin(), counts.end(), 0);
    for (const Entry& entry : entries)
      ++counts[(key_of(entry) >> shift) & mask];
    std::size_t offset = 0;
    // Turns counts into start positions: {2, 0, 3} becomes {0, 2, 2}. The scatter below then
    // advances each position as it places an entry.
    for (std::size_t& count : counts)
      offset += std::exchange(count, offset);
    for (const Entry& entry : entries)
      scratch[counts[(key_of(entry) >> shift) & mask]++] = entry;
    entries.swap(scratch);
  }
}

// Reorders the lines stably by their payloads, a radix pass per digit of the bits in which they
// differ. When those bits and a line's number fit in one word, the entries are that word.
void stable_by_payload(std::vector<std::uint32_t>& order, const std::vector<std::uint64_t>& payloads) {
  // A bit set in `any` but not in `all` differs between some lines. Payloads 8 and 24 give 24 ^ 8
  // = 16, so low is 4, span is 1 and a single bit is sorted on.
  std::uint64_t any = 0, all = ~std::uint64_t{0};
  for (std::uint32_t line : order) {
    any |= payloads[line];
    all &= payloads[line];
  }
  const std::uint64_t varying = any ^ all;
  // Equal payloads throughout leave the order as earlier passes made it.
  if (varying == 0) return;
  const auto low = static_cast<unsigned>(std::countr_zero(varying));
  const auto span = static_cast<unsigned>(std::bit_width(varying)) - low;
  // Enough bits for line numbers below order.size(), which holds because `order` is a permutation
  // of 0 up to that size: 1000 lines take 10 bits.
  const auto line_bits = static_cast<unsigned>(std::bit_width(order.size()));
  constexpr unsigned kMostDigitBits = 14;
  if (span + line_bits <= 64) {
    // The span is shared out evenly over the fewest passes of at most 14 bits. A span of 20 gives
    // 2 passes of 10 bits instead of one of 14 and one of 6, which keeps the counting table small.
    const unsigned passes = (span + kMostDigitBits - 1) / kMostDigitBits;
    const unsigned digit_bits = (span + passes - 1) / passes;
    // Shifting a 64-bit one by 64 is undefined, so a full span has its own mask. In this branch it
    // occurs only when line_bits is 0, that is, for an empty order.
    const std::uint64_t span_mask = span == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << span) - 1;
    std::vector<std::uint64_t> entries(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      entries[i] = ((payloads[order[i]] >> low) & span_mask) << line_bits | order[i];
    // Sorting starts above the line number, so the low bits just ride along and stability comes
    // from the passes themselves. `varying` is shifted by `low` to match the payload bits as they
    // were packed.
    radix_passes(entries, line_bits, line_bits + span, digit_bits, varying >> low,
                 [](std::uint64_t entry) { return entry; });
    const std::uint64_t line_mask = (std::uint64_t{1} << line_bits) - 1;
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = static_cast<std::uint32_t>(entries[i] & line_mask);
    return;
  }
  // Used when the word is too short, as with a span of 60 and 1000 lines (60 + 10 > 64); key and
  // line number then travel side by side.
  struct Entry {
    std::uint64_t key;
    std::uint32_t line;
  };
  std::vector<Entry> entries(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    entries[i] = {payloads[order[i]] >> low, order[i]};
  radix_passes(entries, 0, span, 11, varying >> low, [](const Entry& entry) { return entry.key; });
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = entries[i].line;
}

// A stable counting sort on the kind alone. It has to run after the payload pass of the same
// column: payloads of unlike kinds are not comparable, and this later pass separates the kinds
// while keeping the payload order inside each.
void stable_by_kind(std::vector<std::uint32_t>& order, const std::vector<std::uint8_t>& kinds) {
  std::array<std::size_t, kBlankKind + 1> counts{};
  for (std::uint32_t line : order)
    ++counts[kinds[line]];
  // One counter holding all lines means one kind, so nothing would move; an empty order leaves
  // here as well.
  if (std::ranges::any_of(counts, [&](std::size_t count) { return count == order.size(); })) return;
  std::size_t offset = 0;
  for (std::size_t& count : counts)
    offset += std::exchange(count, offset);
  std::vector<std::uint32_t> sorted(order.size());
  for (std::uint32_t line : order)
    sorted[counts[kinds[line]]++] = line;
  order.swap(sorted);
}

}  // namespace

SortKeyColumns::SortKeyColumns(std::size_t lines, std::span<const SortKey> keys,
                               bool case_sensitive)
    : lines_(lines), case_sensitive_(case_sensitive), columns_(keys.size()) {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    ascending_.push_back(keys[k].ascending);
    // Lines that are not set later stay blank and therefore sort last.
    columns_[k].kinds.assign(lines, kBlankKind);
    columns_[k].payloads.assign(lines, 0);
  }
}

// Stores the variant index as the kind and reduces the value to an integer that orders within that
// kind. For text this is just an id in order of first appearance; it gains its sort meaning in
// rank_texts. Errors and blanks get 0 and so tie among themselves.
void SortKeyColumns::set(std::size_t line, std::size_t key, const SortKeyValue& value) {
  Column& column = columns_[key];
  column.kinds[line] = static_cast<std::uint8_t>(value.index());
  std::uint64_t& payload = column.payloads[line];
  if (const auto* position = std::get_if<ListPosition>(&value)) {
    payload = position->index;
  } else if (const auto* number = std::get_if<double>(&value)) {
    payload = ordered_bits(*number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    payload = text_id(column, *text);
  } else if (const auto* logical = std::get_if<bool>(&value)) {
    payload = *logical ? 1 : 0;
  } else {
    payload = 0;
  }
}

// Has the effect of set() with a string value, without a SortKeyValue having to be built first.
void SortKeyColumns::set_text(std::size_t line, std::size_t key, std::string_view text) {
  Column& column = columns_[key];
  column.kinds[line] = kTextKind;
  column.payloads[line] = text_id(column, text);
}

// Gives equal texts one id, so that each distinct text is folded and compared once however many
// lines hold it. The table uses open addressing; a slot holds id + 1 and 0 marks it free.
std::uint32_t SortKeyColumns::text_id(Column& column, std::string_view text) {
  // Keeps the table at most half full, so the probe below is sure to meet a free slot. Sixteen
  // slots serve eight texts; with eight stored, the next call gives 18 > 16 and doubles the table.
  // Sizes stay powers of two, which the masking by size - 1 needs.
  if ((column.texts.size() + 1) * 2 > column.text_ids.size()) {
    std::vector<std::uint32_t> grown(std::max<std::size_t>(16, column.text_ids.size() * 2), 0);
    for (std::uint32_t id = 0; id < column.texts.size(); ++id) {
      std::size_t at = std::hash<std::string_view>{}(column.texts[id]) & (grown.size() - 1);
      while (grown[at] != 0)
        at = (at + 1) & (grown.size() - 1);
      grown[at] = id + 1;
    }
    column.text_ids = std::move(grown);
  }
  const std::size_t mask = column.text_ids.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = column.text_ids[at];
    if (held == 0) {
      column.texts.emplace_back(text);
      column.text_ids[at] = static_cast<std::uint32_t>(column.texts.size());
      return column.text_ids[at] - 1;
    }
    if (column.texts[held - 1] == text) return held - 1;
  }
}

// The texts' ids become their ranks: lower-cased text, then case; equal texts share a rank.
void SortKeyColumns::rank_texts(Column& column) const {
  const std::size_t count = column.texts.size();
  if (count == 0) return;
  std::vector<std::string> folded(count);
  for (std::size_t id = 0; id < count; ++id)
    folded[id] = lower_each_char(column.texts[id]);
  const auto compare = [&](std::uint32_t a, std::uint32_t b) -> std::weak_ordering {
    if (const auto order = folded[a] <=> folded[b]; order != 0) return order;
    if (!case_sensitive_ || column.texts[a].empty()) return std::weak_ordering::equivalent;
    return compare_case(column.texts[a], column.texts[b]);
  };
  std::vector<std::uint32_t> ids(count);
  for (std::uint32_t id = 0; id < count; ++id)
    ids[id] = id;
  // std::sort is not stable, which does no harm here: ids that compare equal receive the same rank
  // below.
  std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
  std::vector<std::uint64_t> rank(count);
  // The rank rises only where neighbours differ. For "b", "A", "a" without case the ranks are 1,
  // 0, 0; with case they are 2, 1, 0.
  for (std::size_t i = 1; i < count; ++i)
    rank[ids[i]] = rank[ids[i - 1]] + (compare(ids[i - 1], ids[i]) != 0 ? 1 : 0);
  for (std::size_t line = 0; line < lines_; ++line) {
    // The payload is still an id here and serves as an index, so this must run once per column and
    // before a descending key inverts the payloads.
    if (column.kinds[line] == kTextKind) column.payloads[line] = rank[column.payloads[line]];
  }
}

namespace {

// Each line's place among the distinct (kind, payload) pairs of the column, in their order,
// with how many there are; none once there are more than `limit`, when a rank is not worth
// its table.
std::optional<std::pair<std::vector<std::uint32_t>, std::uint32_t>> dense_ranks(
    const std::vector<std::uint8_t>& kinds, const std::vector<std::uint64_t>& payloads,
    std::size_t limit) {
  struct Pair {
    std::uint64_t payload;
    std::uint8_t kind;
    auto operator<=>(const Pair&) const = default;
  };
  std::vector<Pair> distinct;
  std::vector<std::uint32_t> slots(64, 0);  // open addressing: an index into `distinct` plus one
  std::vector<std::uint32_t> ids(kinds.size());
  const auto slot_of = [](const Pair& pair, std::size_t size) {
    // The kind is mixed in so that equal payloads of different kinds tend to start at different
    // slots. The top bits of the product select the slot, 6 of them for 64 slots, so the size must
    // be a power of two.
    const std::uint64_t mixed = (pair.payload ^ (std::uint64_t{pair.kind} << 56)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> (64 - std::countr_zero(size)));
  };
  for (std::size_t line = 0; line < kinds.size(); ++line) {
    const Pair pair{payloads[line], kinds[line]};
    std::size_t at = slot_of(pair, slots.size());
    while (slots[at] != 0 && distinct[slots[at] - 1] != pair)
      at = (at + 1) & (slots.size() - 1);
    if (slots[at] == 0) {
      // The check comes before the insertion: exactly `limit` distinct pairs still get ranks, one
      // more gives up.
      if (distinct.size() == limit) return std::nullopt;
      distinct.push_back(pair);
      slots[at] = static_cast<std::uint32_t>(distinct.size());
      if (distinct.size() * 2 > slots.size()) {
        std::vector<std::uint32_t> grown(slots.size() * 2, 0);
        for (std::uint32_t id = 0; id < distinct.size(); ++id) {
          std::size_t to = slot_of(distinct[id], grown.size());
          while (grown[to] != 0)
            to = (to + 1) & (grown.size() - 1);
          grown[to] = id + 1;
        }
        slots.swap(grown);
        // Growing has moved the pairs, so the slot of the current one is looked up again before
        // its id is read.
        at = slot_of(pair, slots.size());
        while (distinct[slots[at] - 1] != pair)
          at = (at + 1) & (slots.size() - 1);
      }
    }
    ids[line] = slots[at] - 1;
  }
  std::vector<std::uint32_t> by_order(distinct.size());
  for (std::uint32_t id = 0; id < by_order.size(); ++id)
    by_order[id] = id;
  // The kind is compared before the payload, unlike the member order of Pair, whose defaulted
  // comparison serves only for equality here.
  std::sort(by_order.begin(), by_order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return distinct[a].kind != distinct[b].kind
                                                               ? distinct[a].kind < distinct[b].kind
                                                               : distinct[a].payload < distinct[b].payload; });
  std::vector<std::uint32_t> rank(distinct.size());
  for (std::uint32_t place = 0; place < by_order.size(); ++place)
    rank[by_order[place]] = place;
  for (std::uint32_t& id : ids)
    id = rank[id];
  return std::pair{std::move(ids), static_cast<std::uint32_t>(distinct.size())};
}

}  // namespace

std::vector<std::uint32_t> SortKeyColumns::permutation() && {
  std::vector<std::uint32_t> order(lines_);
  for (std::size_t i = 0; i < lines_; ++i)
    order[i] = static_cast<std::uint32_t>(i);
  // From the last key to the first, each pass stable: the first key decides, later ones break
  // ties. Keys of few distinct values are ranked and packed into one number, a key before the
  // ones after it, so that one radix sort orders by several keys at once.
  std::vector<std::uint64_t> packed;
  unsigned packed_bits = 0;
  const auto sort_packed = [&] {
    // `packed` is indexed by line number, not by position, so it stays valid while `order`
    // changes.
    if (packed_bits > 0) stable_by_payload(order, packed);
    packed.clear();
    packed_bits = 0;
  };
  // 100000 lines allow 12500 distinct pairs; below 32768 lines the floor of 4096 applies.
  const std::size_t rank_limit = std::max<std::size_t>(lines_ / 8, 4096);
  for (std::size_t k = columns_.size(); k-- > 0;) {
    Column& column = columns_[k];
    rank_texts(column);
    // Inverting kinds and payloads reverses the order but leaves equal pairs equal, so ties keep
    // their input order in a descending sort too. Blanks are skipped to stay last.
    if (!ascending_[k]) {
      for (std::size_t line = 0; line < lines_; ++line) {
        if (column.kinds[line] == kBlankKind) continue;
        column.kinds[line] = static_cast<std::uint8_t>(kLastRankedKind - column.kinds[line]);
        column.payloads[line] = ~column.payloads[line];
      }
    }
    if (auto ranked = dense_ranks(column.kinds, column.payloads, rank_limit)) {
      const auto& [ranks, distinct] = *ranked;
      // Ranks 0 to 4 need 3 bits. A column with a single distinct pair needs none and adds nothing
      // to the key.
      const auto bits = static_cast<unsigned>(std::bit_width(distinct - 1));
      if (packed_bits + bits > 64) sort_packed();
      packed.resize(lines_);
      for (std::size_t line = 0; line < lines_; ++line)
        packed[line] |= std::uint64_t{ranks[line]} << packed_bits;
      packed_bits += bits;
    } else {
      // The pending word holds less significant keys, so it has to be sorted before this column's
      // own passes.
      sort_packed();
      stable_by_payload(order, column.payloads);
      stable_by_kind(order, column.kinds);
    }
    // Frees the column's memory as soon as its order has gone into `order` or `packed`.
    column = Column{};
  }
  sort_packed();
  return order;
}

// An array is represented by its first element; an empty one, or one that starts with another
// array, counts as an error. `kind` converts in one direction each: Text turns numbers into text,
// Numbers turns readable text into numbers. Logical values, errors and blanks are the same under
// either.
SortKeyValue to_sort_value(const formula::Value& value, SortDataKind kind) {
  if (value.is_array()) {
    const auto& data = value.array().data;
    if (data.empty() || data.front().is_array()) return ErrorKey{};
    return to_sort_value(data.front(), kind);
  }
  switch (value.kind()) {
    case formula::ValueKind::Empty:
      return BlankKey{};
    case formula::ValueKind::Number:
      if (kind == SortDataKind::Text) return formula::number_to_text(value.number());
      return value.number();
    case formula::ValueKind::Text:
      if (kind == SortDataKind::Numbers)
        if (auto number = formula::text_to_number(value.as_text())) return *number;
      // Text that does not read as a number stays text, even under Numbers, and so ranks by its
      // kind.
      return value.as_text();
    case formula::ValueKind::Bool:
      return value.as_bool();
    case formula::ValueKind::Error:
    case formula::ValueKind::Array:
      break;
  }
  return ErrorKey{};
}

// With a custom list the value is turned into text and looked up without regard to case; a hit
// sorts by its position in the list. Values not listed fall back to to_sort_value, so listed and
// unlisted ones are told apart by their kinds.
SortKeyValue sort_key_of_value(const SortKey& key, const formula::Value& value) {
  if (!key.custom_list) return to_sort_value(value, key.kind);
  const formula::Value* scalar = &value;
  // Static because `scalar` may point to it; it stands for an array that has no usable first
  // element.
  static const formula::Value empty_array_error(formula::ErrorKind::Value);
  if (value.is_array()) {
    const auto& data = value.array().data;
    scalar = data.empty() || data.front().is_array() ? &empty_array_error : &data.front();
  }
  std::optional<std::string> text;
  switch (scalar->kind()) {
    case formula::ValueKind::Empty:
      // A blank is looked up as empty text, so an empty list entry gives it a position; otherwise
      // it goes on to become a BlankKey.
      text.emplace();
      break;
    case formula::ValueKind::Number:
      text = formula::number_to_text(scalar->number());
      break;
    case formula::ValueKind::Text:
      text = scalar->as_text();
      break;
    case formula::ValueKind::Bool:
      text = scalar->as_bool() ? "TRUE" : "FALSE";
      break;
    default:
      // Errors have no text, skip the lookup and end as ErrorKey.
      break;
  }
  if (text) {
    const std::string folded = lower_each_char(*text);
    const auto& list = *key.custom_list;
    // The first match wins, so a repeated entry has no effect beyond its first place.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (lower_each_char(list[i]) == folded) return ListPosition{i};
  }
  return to_sort_value(*scalar, key.kind);
}

}  // namespace norva::model
