/*
 * Turns text into the pieces that annotations and defined names need: GUID-shaped ids, mention
 * spans, link targets and name records. Ids come from hashing text, so equal input gives the same
 * id without a counter or random source. Mention search falls back on the same hash when a person
 * has no stored id. Link writing and link parsing are counterparts: a mail subject is
 * percent-encoded on the way out and decoded on the way in. A cell whose formula is a HYPERLINK
 * call gets its target text by evaluating the first argument.
 */
#include "norva/model_sheet/annotation_helpers.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/codec.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

// The basis is a parameter so that one text can be hashed from two starting values, giving the two
// 64-bit halves of an id. The multiplication wraps modulo 2^64, which the hash relies on.
std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
  std::uint64_t hash = basis;
  // Reading the bytes as unsigned stops values from 0x80 up from sign-extending into the upper
  // bits of the hash.
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// The literal 4 and 8 fill the version and variant digits of the GUID layout. They displace input
// bits: bits 12 to 15 of high and the top four bits of low do not reach the result.
std::string guid_text(std::uint64_t high, std::uint64_t low) {
  return fmt::format("{{{:08X}-{:04X}-4{:03X}-8{:03X}-{:012X}}}", high >> 32, (high >> 16) & 0xFFFF,
                     high & 0xFFF, (low >> 48) & 0xFFF, low & 0xFFFFFFFFFFFFull);
}

bool word_char(char32_t c) {
  return platform::is_alphabetic(c) || platform::is_numeric(c);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes are gathered first and decoded as UTF-8 at the end, because one character may span several
// escapes, as in %C3%A9. A percent sign without two hex digits after it is kept, so 50% stays 50%.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // For %2B this gives 2 * 16 + 11 = 43, the plus sign.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return platform::decode_utf8(platform::as_bytes(bytes));
}

}  // namespace

std::optional<BuiltinName> parse_xlnm_builtin_name(std::string_view text) {
  for (auto kind : {BuiltinName::PrintArea, BuiltinName::PrintTitles, BuiltinName::Criteria,
                    BuiltinName::Extract, BuiltinName::ConsolidateArea, BuiltinName::SheetTitle}) {
    if (platform::ascii::iequals(text, builtin_name_text(kind))) return kind;
  }
  return std::nullopt;
}

std::optional<DateGroupBy> date_group_by_from_xlsx_name(std::string_view text) {
  constexpr std::array<std::string_view, 7> names{"seconds", "minutes",  "hours", "days",
                                                  "months",  "quarters", "years"};
  const auto found = std::ranges::find(names, text);
  if (found == names.end()) return std::nullopt;
  // The index becomes the enum value, so the array has to follow the order of DateGroupBy: months
  // is found at index 4 and yields the enumerator with value 4.
  return static_cast<DateGroupBy>(found - names.begin());
}

std::string guid_from_text_hash(std::string_view text) {
  return guid_text(fnv1a(text, 0xCBF29CE484222325ull), fnv1a(text, 0x6C62272E07BB0142ull));
}

Person new_person_record(std::string_view name, std::string_view initials) {
  Person person;
  person.name = std::string(name);
  person.initials = std::string(initials);
  return person;
}

// A stored id wins. Without one the id depends on the name alone, so records with equal names
// share it and a rename changes it.
std::string person_id_text(const Person& person) {
  if (!person.id.empty()) return person.id;
  return guid_from_text_hash("person:" + person.name);
}

// Offsets and lengths count UTF-16 units and include the @ sign: in "Hi @Ann" the mention starts
// at 3 and has length 4. The scan resumes after each match, so mentions come out in text order and
// do not overlap.
std::vector<Mention> find_mentions(std::string_view text, std::span<const Person> persons,
                                   std::span<const Mention> existing) {
  const std::u16string units = platform::utf8_to_utf16(text);
  struct Candidate {
    std::u16string name;
    const Person* person;
  };
  std::vector<Candidate> candidates;
  for (const Person& person : persons) {
    std::u16string name = platform::utf8_to_utf16(person.name);
    if (!name.empty()) candidates.push_back({std::move(name), &person});
  }
  // Longer names go first so that "@Ann Lee" matches Ann Lee even when there is also a person
  // called Ann. Among equal names the one listed first in persons wins.
  std::ranges::stable_sort(candidates, std::ranges::greater{},
                           [](const Candidate& c) { return c.name.size(); });
  auto ends_word = [&](std::size_t at) {
    if (at >= units.size()) return true;
    const char16_t unit = units[at];
    // Half of a surrogate pair cannot be classified as a letter or digit by itself, so it counts
    // as the end of the name.
    if (unit >= 0xD800 && unit <= 0xDFFF) return true;
    return !word_char(unit);
  };
  std::vector<Mention> mentions;
  for (std::size_t at = 0; at < units.size();) {
    const Candidate* match = nullptr;
    if (units[at] == u'@') {
      for (const Candidate& candidate : candidates) {
        // The word-end test keeps "@Anna" from matching Ann. For an @ at the very end, at + 1
        // equals the size, which compare accepts as an empty remainder.
        if (units.compare(at + 1, candidate.name.size(), candidate.name) == 0 &&
            ends_word(at + 1 + candidate.name.size())) {
          match = &candidate;
          break;
        }
      }
    }
    if (!match) {
      ++at;
      continue;
    }
    Mention mention{.person_id = person_id_text(*match->person),
                    .id = {},
                    .start = static_cast<std::uint32_t>(at),
                    .length = static_cast<std::uint32_t>(1 + match->name.size())};
    // A mention with the same person and start keeps its earlier id, so text edited after it does
    // not change its identity. A new id also hashes the whole text.
    const auto kept = std::ranges::find_if(existing, [&](const Mention& old) {
      return old.start == mention.start && old.person_id == mention.person_id;
    });
    mention.id = kept != existing.end()
                     ? kept->id
                     : guid_from_text_hash(
                           fmt::format("mention:{}:{}:{}", mention.person_id, mention.start, text));
    at += mention.length;
    mentions.push_back(std::move(mention));
  }
  return mentions;
}

std::optional<std::string> link_target_url_text(const LinkTarget& target) {
  if (const auto* url = std::get_if<UrlTarget>(&target)) return url->url;
  if (std::holds_alternative<LocationTarget>(target)) return std::nullopt;
  const auto& email = std::get<EmailTarget>(target);
  std::string text = "mailto:" + email.address;
  if (email.subject && !email.subject->empty()) {
    text += "?subject=";
    // Encoding goes byte by byte, so a space becomes %20 and a two-byte UTF-8 character becomes
    // two escapes.
    for (unsigned char byte : *email.subject) {
      const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                         byte == '_' || byte == '~';
      if (plain) {
        text.push_back(static_cast<char>(byte));
      } else {
        text += fmt::format("%{:02X}", byte);
      }
    }
  }
  return text;
}

LinkTarget parse_link_target(std::string_view url) {
  constexpr std::string_view mailto = "mailto:";
  if (url.size() <= 6 || !url.starts_with(mailto)) return UrlTarget{std::string(url)};
  const std::string_view rest = url.substr(mailto.size());
  const std::size_t query = rest.find('?');
  EmailTarget email{.address = std::string(rest.substr(0, query)), .subject = std::nullopt};
  if (query != std::string_view::npos) {
    std::string_view params = rest.substr(query + 1);
    // Stops at the first parameter named subject, in any ASCII case: "cc=x&subject=Hi+all" passes
    // over cc and yields "Hi all".
    while (true) {
      const std::size_t amp = params.find('&');
      const std::string_view param = params.substr(0, amp);
      const std::size_t eq = param.find('=');
      if (platform::ascii::iequals(param.substr(0, eq), "subject")) {
        email.subject = percent_decode(eq == std::string_view::npos ? "" : param.substr(eq + 1));
        break;
      }
      if (amp == std::string_view::npos) break;
      params.remove_prefix(amp + 1);
    }
  }
  return email;
}

NameDef new_name_def(std::string_view name, std::optional<formula::SheetId> scope,
                     std::string_view formula_text) {
  // The formula is held without its leading equals sign, so =A1 is stored as A1.
  if (formula_text.starts_with('=')) formula_text.remove_prefix(1);
  NameDef def;
  def.name = std::string(name);
  def.sheet = scope;
  def.refers_to = std::string(formula_text);
  return def;
}

// HYPERLINK has to be the outermost call of the formula; nested in another function it gives no
// target. A result that is neither a number nor non-empty text gives none either.
std::optional<std::string> hyperlink_formula_target(const Workbook& workbook, const CellRef& cell) {
  const formula::CellView view = workbook.engine.cell_entry(cell);
  if (view.kind != formula::CellView::Kind::Formula || view.expr == nullptr) return std::nullopt;
  const auto* call = std::get_if<formula::Expr::Call>(&view.expr->node);
  if (!call || call->name != "HYPERLINK" || call->args.empty()) return std::nullopt;
  formula::Value target =
      formula::eval_scalar(call->args.front(), workbook.engine.context_for(cell));
  // An array result is represented by its first element.
  if (target.is_array()) {
    if (target.array().data.empty()) return std::nullopt;
    target = formula::Value(target.array().data.front());
  }
  if (target.is_number()) return value_to_input_text(target);
  if (target.is_text() && !target.as_text().empty()) return target.as_text();
  return std::nullopt;
}

}  // namespace norva::model
