// Defined names, tables and pivot areas in the engine, and the registration of formulas: names,
// table references and 3-D spans resolved into the cells they stand for, precedents linked.

#include <algorithm>
#include <bit>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "engine_state.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {

using platform::eq_ignore_case;
using platform::to_lower;

namespace {

// A name expanded for dependency tracking may nest this deep, and the whole expansion of one
// formula may visit this many nodes; beyond either the name links as an unknown name (#NAME?).
constexpr std::uint32_t kMaxExpansionDepth = kMaxNameDepth;
constexpr std::size_t kMaxExpansionNodes = 100'000;
// A registration's precedent list is kept for the next one up to this length.
constexpr std::size_t kKeptPrecedents = 64;

// The state of one walk over a formula. register_formulas reuses one env for many formulas and
// resets cell, nodes, is_volatile and precedents between them; path needs no reset, because
// expand_name pops each entry it pushes.
struct ExpansionEnv {
  const Engine::State& state;
  const Engine& engine;
  CellRef cell;
  std::vector<const NameEntry*> path;  // names being expanded, outermost first
  std::size_t nodes = 0;
  std::vector<Precedent> precedents;
  bool is_volatile = false;
};

// Adds one precedent for a reference as seen from the given sheet, or from the formula's own sheet
// without one. The sheet comes from the argument and not from ref.sheet, so that a 3-D span can
// pass the same reference once per sheet.
void add_reference(ExpansionEnv& env, const RangeRef& ref, std::optional<std::string_view> sheet) {
  SheetId id = env.cell.sheet;
  if (sheet) {
    std::optional<SheetId> found = env.state.find_sheet(*sheet);
    if (!found) {
      // An unknown sheet leaves a precedent that owns a copy of the sheet's name, so the link does
      // not depend on the lifetime of the tree.
      env.precedents.push_back(Precedent::unresolved(std::string(*sheet)));
      return;
    }
    id = *found;
  }
  std::visit(
      [&](const auto& range) {
        using T = std::decay_t<decltype(range)>;
        if constexpr (std::is_same_v<T, CellAddress>) {
          env.precedents.push_back(Precedent::cell(id, range.row, range.col));
        } else if constexpr (std::is_same_v<T, Area>) {
          // The corners may stand in either order, while the rectangle wants the smaller first:
          // B5:A1 gives rows 0 to 4 and columns 0 to 1, just as A1:B5 does.
          env.precedents.push_back(Precedent::range(SheetRect{
              id, std::min(range.start.row, range.end.row),
              std::min(range.start.col, range.end.col), std::max(range.start.row, range.end.row),
              std::max(range.start.col, range.end.col)}));
        } else if constexpr (std::is_same_v<T, Columns>) {
          // Whole columns run from row 0 to kLastRow, so C:A becomes columns 0 to 2 over the full
          // height. Whole rows below are the same with the axes exchanged.
          env.precedents.push_back(
              Precedent::range(SheetRect{id, 0, std::min(range.first, range.last), kLastRow,
                                         std::max(range.first, range.last)}));
        } else {
          env.precedents.push_back(
              Precedent::range(SheetRect{id, std::min(range.first, range.last), 0,
                                         std::max(range.first, range.last), kLastCol}));
        }
      },
      ref.range);
}

void collect_precedents(ExpansionEnv& env, const Expr& expr);

// A name found for the formula cell is walked in place of the node (its formula moved to the
// cell), unless it is already being expanded, nests too deep or the budget is spent.
void expand_name(ExpansionEnv& env, const NameEntry* entry) {
  // Entries are compared by address, which holds because the walk never changes state.names. With
  // a defined as b+1 and b as a+1, the second visit to a finds it on the path and stops.
  bool on_path = std::find(env.path.begin(), env.path.end(), entry) != env.path.end();
  if (!entry || on_path || env.path.size() >= kMaxExpansionDepth ||
      env.nodes > kMaxExpansionNodes) {
    return;  // links nothing: the formula meets #NAME? when it is evaluated
  }
  env.path.push_back(entry);
  // The relocated copy lives only for this call. That is enough, since precedents take sheet ids,
  // positions and owned strings out of the tree and keep no pointer into it.
  Expr moved = relocate_name_formula(*entry->expr, env.cell.row, env.cell.col);
  collect_precedents(env, moved);
  env.path.pop_back();
}

const NameEntry* find_name_entry(const Engine::State& state, std::string_view name, SheetId scope) {
  for (const NameEntry& entry : state.names) {
    if (entry.scope == scope && eq_ignore_case(entry.name, name)) return &entry;
  }
  for (const NameEntry& entry : state.names) {
    if (!entry.scope && eq_ignore_case(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Links the table's area if the reference resolved to one; a result of another kind adds no
// precedent.
void add_table_area(ExpansionEnv& env, const TableRefResult& result) {
  if (result.kind == TableRefResult::Kind::Area)
    env.precedents.push_back(Precedent::range(result.area));
}

// Walks the tree and appends to env.precedents what it reads. The node count runs on through
// expanded names, so a chain of names that fan out is bounded as a whole. Once it is spent each
// further call returns at once, and the precedents found before stay.
void collect_precedents(ExpansionEnv& env, const Expr& expr) {
  if (++env.nodes > kMaxExpansionNodes) return;
  switch (expr.kind()) {
    case ExprKind::Reference: {
      const RangeRef& ref = std::get<RangeRef>(expr.node);
      if (ref.sheet && ref.last_sheet) {
        std::optional<std::vector<std::string>> sheets =
            env.engine.sheets_between(*ref.sheet, *ref.last_sheet);
        if (!sheets) {
          add_reference(env, ref, *ref.sheet);  // registered against its first sheet only
          return;
        }
        // Each sheet of the span gets its own precedent: a span over three sheets on A1 adds three
        // single cells.
        for (const std::string& sheet : *sheets)
          add_reference(env, ref, sheet);
        return;
      }
      if (ref.sheet) {
        add_reference(env, ref, *ref.sheet);
      } else {
        add_reference(env, ref, std::nullopt);
      }
      return;
    }
    case ExprKind::Name: {
      const std::string& name = std::get<Expr::Name>(expr.node).name;
      // A bare name may be a table, so it is first tried as a structured reference with nothing
      // but the table set. A table therefore wins over a defined name of the same text, and any
      // result but NotFound ends the search, even one without an area.
      StructuredRef whole;
      whole.table = name;
      TableRefResult table = env.engine.resolve_table_ref(whole, env.cell);
      if (table.kind != TableRefResult::Kind::NotFound) {
        add_table_area(env, table);
        return;
      }
      expand_name(env, find_name_entry(env.state, name, env.cell.sheet));
      return;
    }
    case ExprKind::QualifiedName: {
      const auto& qualified = std::get<Expr::QualifiedName>(expr.node);
      std::optional<SheetId> sheet = env.state.find_sheet(qualified.sheet);
      // The qualifying sheet, not the formula's, is the scope of the search; a workbook-wide name
      // is still found when that sheet has none of its own. An unknown sheet links nothing.
      if (sheet) expand_name(env, find_name_entry(env.state, qualified.name, *sheet));
      return;
    }
    case ExprKind::StructuredRef:
      add_table_area(
          env, env.engine.resolve_table_ref(*std::get<Box<StructuredRef>>(expr.node), env.cell));
      return;
    case ExprKind::Array:
      for (const auto& row : std::get<Expr::Array>(expr.node).rows) {
        for (const Expr& element : row)
          collect_precedents(env, element);
      }
      return;
    case ExprKind::Call: {
      const Expr::Call& call = std::get<Expr::Call>(expr.node);
      // The flag is only ever raised here, so a volatile call inside an expanded name makes the
      // formula volatile as well. A function missing from the registry raises nothing, but its
      // arguments are still walked.
      if (const FormulaFunction* function = env.state.functions.get(call.name)) {
        if (function->is_volatile()) env.is_volatile = true;
      }
      for (const Expr& arg : call.args)
        collect_precedents(env, arg);
      return;
    }
    case ExprKind::Unary:
      collect_precedents(env, *std::get<Expr::Unary>(expr.node).operand);
      return;
    case ExprKind::Binary: {
      const Expr::Binary& binary = std::get<Expr::Binary>(expr.node);
      collect_precedents(env, *binary.left);
      collect_precedents(env, *binary.right);
      return;
    }
    default:
      return;
  }
}

// Tests the calls of a tree and passes over nodes of other kinds.
template <typename Test>
bool any_call(const Expr& expr, const Test& test) {
  return any_node(expr, [&](const Expr& node) {
    const auto* call = std::get_if<Expr::Call>(&node.node);
    return call && test(*call);
  });
}

}  // namespace

// Looks at the calls written in the tree itself. Names are not expanded, so a volatile call behind
// a defined name is seen only by collect_precedents, through ExpansionEnv::is_volatile.
bool contains_volatile(const Expr& expr, const FunctionRegistry& registry) {
  return any_call(expr, [&](const Expr::Call& call) {
    const FormulaFunction* function = registry.get(call.name);
    return function && function->is_volatile();
  });
}

bool contains_subtotal(const Expr& expr, const FunctionRegistry& registry) {
  return any_call(expr, [&](const Expr::Call& call) {
    const FormulaFunction* function = registry.get(call.name);
    return function && function->is_subtotal();
  });
}

// A reference is a 3-D span exactly when its last_sheet is set; one sheet before the reference
// does not count.
bool holds_3d_reference(const Expr& expr) {
  return any_node(expr, [](const Expr& node) {
    const auto* ref = std::get_if<RangeRef>(&node.node);
    return ref && ref->last_sheet;
  });
}

// The cell must already hold a formula, because the slot is used without a test; relink_cells asks
// formula_at before it calls this.
void register_formula(Engine::State& state, const Engine& engine, const CellRef& cell) {
  EngineSheet& sheet = state.sheets[cell.sheet];
  CellSlot* slot = sheet.cells.find(pack_position(cell.row, cell.col));
  register_formula(state, engine, cell, sheet.formulas[slot->formula]);
}

namespace {

// What registration keeps of a linked formula besides its links. Calls and 3-D spans are the same
// in every copy, so the shared tree answers for the cell; copies one after another share it, so
// the answers of the tree before are taken again. `kinds` marks the formula, `note` files the
// cell in the engine's sets.
struct FormulaKinds {
  // Only the address is compared, so a FormulaKinds must not be kept longer than the formulas it
  // has seen: a new tree could get the address of a freed one and inherit its answers.
  const Expr* tree = nullptr;
  bool subtotal = false, three_d = false;

  void kinds(const Engine::State& state, FormulaCell& formula) {
    // A thousand neighbouring copies of one formula walk the tree once; the other 999 only take
    // over the two flags.
    if (formula.expr.get() != tree) {
      tree = formula.expr.get();
      subtotal = contains_subtotal(*tree, state.functions);
      three_d = holds_3d_reference(*tree);
    }
    formula.subtotal = subtotal;
    formula.three_d = three_d;
  }
  // Call it after kinds(), since it reads formula.three_d. It writes to the engine's shared sets,
  // which is why register_formulas leaves it until the threads are done.
  static void note(Engine::State& state, const CellRef& cell, const FormulaCell& formula,
                   bool is_volatile) {
    if (is_volatile) {
      state.volatile_cells.insert(pack_cell(cell), {});
    } else {
      // A cell that was volatile under its previous formula or names has to leave the set, so the
      // erase runs for each formula that is not volatile.
      state.volatile_cells.erase(pack_cell(cell));
    }
    if (formula.three_d) state.sheets_with_3d.insert(cell.sheet);
  }
};

// The formula's index in its sheet's list, so that a recalculation finds it by its record.
std::uint32_t formula_tag(const Engine::State& state, const CellRef& cell, const FormulaCell& formula) {
  // The pointer difference is an index only if the formula is an element of this sheet's own list;
  // a copy held elsewhere must not be passed.
  return static_cast<std::uint32_t>(&formula - state.sheets[cell.sheet].formulas.data());
}

// The precedents of a part of many formulas being registered, found by one thread: what each
// reads, and the lists of those that read more than two single cells, one after another.
struct GatheredPart {
  // Half-open range of indexes into the cells and formulas being registered.
  std::size_t begin = 0, end = 0;
  bool noted = false;  // a formula of the part is volatile or reads through several sheets
  // Indexes into the whole batch, not into the part. They ascend because gather walks its range
  // upwards, and the binary search in precedents_of relies on that.
  std::vector<std::uint32_t> apart;       // ascending
  // End offsets only: if two formulas are apart with 3 and 5 precedents, this holds 3 and 8, and
  // the second list is the elements from 3 up to 8.
  std::vector<std::size_t> apart_ends;    // into `precedents`, per formula apart
  std::vector<Precedent> precedents;
};

}  // namespace

// Links one formula to what it reads and files its kinds. The precedent list borrows its memory
// from state.precedent_scratch, which spares an allocation per formula, and gives it back at the
// end unless it has grown beyond kKeptPrecedents.
void register_formula(Engine::State& state, const Engine& engine, const CellRef& cell,
                      FormulaCell& formula) {
  ExpansionEnv env{state, engine, cell, {}, 0, std::move(state.precedent_scratch), false};
  // The scratch comes back with the precedents of the formula registered before, which would
  // otherwise be linked to this one too.
  env.precedents.clear();
  // Copies share the tree in formula.expr, so the walk needs the tree as moved to this cell and
  // not the shared one.
  collect_precedents(env, state.moved_trees.of(formula));
  state.graph.link_precedents(cell, env.precedents, formula_tag(state, cell, formula));
  if (env.precedents.capacity() <= kKeptPrecedents)
    state.precedent_scratch = std::move(env.precedents);
  // kinds() has to come first, because note() reads the three_d flag that it sets.
  FormulaKinds().kinds(state, formula);
  FormulaKinds::note(state, cell, formula, env.is_volatile);
}

// Registers many formulas in two phases: the parts are gathered, on several threads if there is
// more than one, and then one thread links them all and files the cells. cells[i] must be the
// place of *formulas[i], and no formula may appear twice, since the parts write into the formulas
// without locks.
std::vector<std::uint32_t> register_formulas(Engine::State& state, const Engine& engine,
                                             std::span<const CellRef> cells,
                                             std::span<FormulaCell* const> formulas) {
  const std::size_t count = cells.size();
  // Cut by size, not by threads, so that the parts are the same for any thread count. Each part
  // moves the trees in its own scratch and reads the engine only; what it finds lands in its
  // formulas' slots, which it is the first to touch, and its own lists.
  const auto tags = std::make_unique_for_overwrite<std::uint32_t[]>(count);
  // The arrays start uninitialized. That is sound because the parts cover every index from 0 to
  // count and gather fills each slot before anything reads it.
  const auto reads = std::make_unique_for_overwrite<DependencyGraph::CellReads[]>(count);
  const auto is_volatile = std::make_unique_for_overwrite<bool[]>(count);
  constexpr std::size_t kPartFormulas = std::size_t{1} << 14;
  // Rounds up: 40,000 formulas with 16,384 to a part make 3 parts, and an empty input makes none,
  // so neither branch below runs.
  std::vector<GatheredPart> parts((count + kPartFormulas - 1) / kPartFormulas);
  // Collects the reads of one part. It hands its precedent buffer back so that the single-part
  // case can return it to the engine; the pool's tasks drop it.
  const auto gather = [&](GatheredPart& part, MovedTrees& moved_trees, std::vector<Precedent> scratch) {
    ExpansionEnv env{state, engine, {}, {}, 0, std::move(scratch), false};
    FormulaKinds kinds;
    for (std::size_t i = part.begin; i < part.end; ++i) {
      FormulaCell& formula = *formulas[i];
      tags[i] = formula_tag(state, cells[i], formula);
      env.cell = cells[i];
      // The node budget holds per formula, so a costly formula does not use up that of the next.
      env.nodes = 0;
      env.is_volatile = false;
      env.precedents.clear();
      collect_precedents(env, moved_trees.of(formula));
      is_volatile[i] = env.is_volatile;
      reads[i] = DependencyGraph::cell_reads(env.precedents);
      if (reads[i].apart) {
        part.apart.push_back(static_cast<std::uint32_t>(i));
        // The list is copied out because env.precedents is cleared for the next formula. Formulas
        // whose reads fit into CellReads itself skip this.
        part.precedents.insert(part.precedents.end(), env.precedents.begin(), env.precedents.end());
        part.apart_ends.push_back(part.precedents.size());
      }
      kinds.kinds(state, formula);
      part.noted = part.noted || env.is_volatile || formula.three_d;
    }
    // A member of a local is not moved implicitly on return, so without the move the buffer would
    // be copied.
    return std::move(env.precedents);
  };
  for (std::size_t at = 0; at < parts.size(); ++at) {
    parts[at].begin = at * kPartFormulas;
    // The last part may be shorter: with 40,000 formulas the parts end at 16,384, 32,768 and
    // 40,000.
    parts[at].end = std::min(count, parts[at].begin + kPartFormulas);
  }
  // A single part runs on the calling thread, without the pool, and can therefore use the engine's
  // own scratch and moved trees.
  if (parts.size() == 1) {
    std::vector<Precedent> scratch = gather(parts.front(), state.moved_trees, std::move(state.precedent_scratch));
    if (scratch.capacity() <= kKeptPrecedents) state.precedent_scratch = std::move(scratch);
  } else if (parts.size() > 1) {
    platform::WorkerPool& pool = state.workers();
    pool.run(parts.size(), [&](std::size_t at) {
      // Each task has its own MovedTrees, because the engine's single one cannot serve several
      // threads at once.
      MovedTrees moved_trees;
      gather(parts[at], moved_trees, {});
    });
  }
  // Gives the precedents of formula i, and only for one whose reads are marked apart: for any
  // other the search would land on a neighbour's list or past the end. Index 20,000, for example,
  // is looked up in part 1, under its number in the whole batch.
  const auto precedents_of = [&](std::size_t i) -> std::span<const Precedent> {
    const GatheredPart& part = parts[i / kPartFormulas];
    const std::size_t at = static_cast<std::size_t>(
        std::ranges::lower_bound(part.apart, static_cast<std::uint32_t>(i)) - part.apart.begin());
    const std::size_t begin = at == 0 ? 0 : part.apart_ends[at - 1];
    return std::span(part.precedents).subspan(begin, part.apart_ends[at] - begin);
  };
  // Linking changes the graph, so it runs on one thread after all parts are gathered. The spans
  // and the callback point to local data, which lives until the function returns.
  std::vector<std::uint32_t> records = state.graph.link_formulas(
      cells, std::span(tags.get(), count), std::span(reads.get(), count), precedents_of);
  // The cells are filed where there is something to file: one of them, or the volatile set that
  // they must leave.
  if (!state.volatile_cells.empty() || std::ranges::any_of(parts, &GatheredPart::noted)) {
    for (std::size_t i = 0; i < count; ++i)
      FormulaKinds::note(state, cells[i], *formulas[i], is_volatile[i]);
  }
  return records;
}

}  // namespace norva::formula

namespace norva::formula {

namespace {

EngineError invalid_formula(const ParseError& error) {
  return EngineError{.kind = EngineError::Kind::InvalidFormula,
                     .parse_message = error.message,
                     .parse_position = error.position};
}

// Trims by whole UTF-8 characters, so that a white-space character of several bytes is removed
// entirely and no other character is cut. The result is a view into the caller's text.
std::string_view trim_white(std::string_view text) {
  auto is_space = [](std::string_view rest, std::size_t at) {
    return platform::is_white_space(platform::next_scalar(rest, at).scalar);
  };
  while (!text.empty() && is_space(text, 0))
    text.remove_prefix(platform::next_scalar(text, 0).length);
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    // Steps back over continuation bytes (10xxxxxx) to the byte that begins the last character.
    // For a last character E3 80 80 that is two steps back. The test on start keeps the walk
    // inside the text when no lead byte is found.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    if (!is_space(text, start)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// Top-level commas outside quotes split a list of areas.
std::vector<std::string_view> split_union(std::string_view text) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (quote) {
      // A doubled quote closes the text and the next character opens it again, so the comma in
      // 'a''b,c'!A1 is still taken as quoted.
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '(' || ch == '{') {
      // Parentheses and braces share one depth: SUM(A1,B1),C1 splits into SUM(A1,B1) and C1,
      // because the first comma stands at depth 1.
      ++depth;
    } else if (ch == ')' || ch == '}') {
      --depth;
    } else if (ch == ',' && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest is always added, even when empty: a text without a top-level comma gives one piece,
  // and "A1," gives "A1" and an empty one.
  pieces.push_back(text.substr(start));
  return pieces;
}

// Positions count from an "=" before the definition, as the user typed it; a definition that
// still starts with one after the trim ("  =1") has it read as the formula's own.
std::expected<Expr, ParseError> parse_definition(std::string_view text) {
  if (!text.empty() && text.front() == '=') return parse_formula(text);
  std::string formula = "=";
  formula += text;
  return parse_formula(formula);
}

// No scope equals only no scope, so a workbook-wide name and a sheet's name may share the same
// text, on sheet 0 as well.
bool same_scope(const std::optional<SheetId>& a, const std::optional<SheetId>& b) {
  return a == b;
}

}  // namespace

// Writes a union back as the comma list that build_name_entry split, so the internal call name
// does not show in the text of the definition.
std::string name_formula_text(const Expr& expr) {
  if (const auto* call = std::get_if<Expr::Call>(&expr.node); call && call->name == "_XLUNION") {
    std::string out;
    for (std::size_t i = 0; i < call->args.size(); ++i) {
      if (i > 0) out += ',';
      out += formula_to_text(call->args[i]);
    }
    return out;
  }
  return formula_to_text(expr);
}

// Builds an entry without touching the engine, so callers can still give up on an error. The whole
// text is parsed first and split at commas only if that fails; a definition that parses as it
// stands is never taken for a union.
std::expected<NameEntry, ParseError> build_name_entry(std::string_view name,
                                                      std::optional<SheetId> scope,
                                                      std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  text = trim_white(text);
  auto parsed = parse_definition(text);
  if (!parsed) {
    std::vector<std::string_view> pieces = split_union(text);
    if (pieces.size() < 2) return std::unexpected(parsed.error());
    std::vector<Expr> parts;
    for (std::string_view piece : pieces) {
      auto part = parse_definition(trim_white(piece));
      // The error of the whole text is reported, not that of the piece, whose position would count
      // from the start of the piece.
      if (!part) return std::unexpected(parsed.error());
      parts.push_back(std::move(*part));
    }
    parsed = Expr::call("_XLUNION", std::move(parts));
  }
  auto expr = std::make_shared<const Expr>(std::move(*parsed));
  // The stored text is written from the tree, so it can differ from what was passed in.
  return NameEntry{std::string(name), name_formula_text(*expr), expr, scope};
}

// Finds the formula cells that use one of the names, directly or through other names. Names match
// by text without regard to scope or case, so a cell may be listed though its name resolves to
// another entry; it is then merely relinked without need.
std::vector<CellRef> cells_using_names(const Engine::State& state,
                                       std::span<const std::string> names) {
  std::vector<CellRef> out;
  if (names.empty()) return out;
  std::unordered_set<std::string> lowered;
  for (const std::string& name : names)
    lowered.insert(to_lower(name));
  auto uses = [&](const Expr& expr) {
    return any_node(expr, [&](const Expr& node) {
      switch (node.kind()) {
        case ExprKind::Name:
          return lowered.contains(to_lower(std::get<Expr::Name>(node.node).name));
        case ExprKind::QualifiedName:
          return lowered.contains(to_lower(std::get<Expr::QualifiedName>(node.node).name));
        case ExprKind::Call:
          return lowered.contains(to_lower(std::get<Expr::Call>(node.node).name));
        default:
          return false;
      }
    });
  };
  // Repeats until a pass adds nothing, since names may be listed before those they build on. With
  // c = b+1 listed before b = a+1 and a changed, the first pass adds b, the second c, and the
  // third ends the loop. The set only grows, by names in the list at most, so it does end.
  for (;;) {
    std::size_t before = lowered.size();
    for (const NameEntry& entry : state.names) {
      if (uses(*entry.expr)) lowered.insert(to_lower(entry.name));
    }
    if (lowered.size() == before) break;
  }
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    state.sheets[id].for_each_formula([&](const FormulaCell& formula) {
      if (uses(*formula.expr)) {
        out.push_back(CellRef{id, position_row(formula.position), position_col(formula.position)});
      }
    });
  }
  sort_unique(out);
  return out;
}

// Links the cells anew and brings their values up to date. All cells are linked before the
// recalculation starts, so that it follows the new precedents. Cells without a formula are not
// linked but still count as changed.
RecalcOutcome relink_cells(Engine& engine, Engine::State& state, std::vector<CellRef> cells) {
  for (const CellRef& cell : cells) {
    const EngineSheet* sheet = state.slot(cell.sheet);
    if (sheet && sheet->formula_at(pack_position(cell.row, cell.col))) {
      register_formula(state, engine, cell);
    }
  }
  // With a change log set, the cells are only noted there and the outcome is empty; nothing is
  // recalculated in this call.
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), cells.begin(), cells.end());
    return RecalcOutcome{};
  }
  RecalcOutcome outcome = recalculate_changed(engine, state, cells);
  // The relinked cells are reported whatever their values did. sort_unique then drops those that
  // the recalculation had listed already.
  outcome.changed.insert(outcome.changed.end(), cells.begin(), cells.end());
  sort_unique(outcome.changed);
  return outcome;
}

namespace {

// Call this after state.names has changed: the users are followed through the definitions now in
// force, and the linking resolves names against them. Users of a removed name are still found, as
// their trees keep its text.
RecalcOutcome relink_name_users(Engine& engine, Engine::State& state,
                                std::vector<std::string> names) {
  return relink_cells(engine, state, cells_using_names(state, names));
}

}  // namespace

// All checks and the parse come before the insertion, so an error leaves the list as it was.
EngineResult<RecalcOutcome> Engine::add_defined_name(std::size_t position, std::string_view name,
                                                     std::optional<SheetId> scope,
                                                     std::string_view text) {
  State& state = *state_;
  if (!is_valid_name(name)) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::InvalidName, .name = std::string(name)});
  }
  if (scope && !state.live_sheet(*scope)) {
    return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = *scope});
  }
  if (find_defined_name(name, scope)) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::NameExists, .name = std::string(name)});
  }
  auto entry = build_name_entry(name, scope, text);
  if (!entry) return std::unexpected(invalid_formula(entry.error()));
  // A position past the end appends, and the iterator arithmetic below stays within the list.
  position = std::min(position, state.names.size());
  state.names.insert(state.names.begin() + position, std::move(*entry));
  // Formulas may hold the name already, either as an unknown one or bound to a workbook-wide name
  // that the new entry now hides, so its users are linked anew.
  return relink_name_users(*this, state, {std::string(name)});
}

// Replaces an entry where it stands, so its place in the list is kept even when the name or scope
// changes. As with adding, nothing is written until every check has passed.
EngineResult<RecalcOutcome> Engine::update_defined_name(std::string_view old_name,
                                                        std::optional<SheetId> old_scope,
                                                        std::string_view new_name,
                                                        std::optional<SheetId> new_scope,
                                                        std::string_view text) {
  State& state = *state_;
  if (!is_valid_name(new_name)) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::InvalidName, .name = std::string(new_name)});
  }
  if (new_scope && !state.live_sheet(*new_scope)) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = *new_scope});
  }
  auto found = std::find_if(state.names.begin(), state.names.end(), [&](const NameEntry& entry) {
    return same_scope(entry.scope, old_scope) && eq_ignore_case(entry.name, old_name);
  });
  if (found == state.names.end()) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::UnknownName, .name = std::string(old_name)});
  }
  for (auto other = state.names.begin(); other != state.names.end(); ++other) {
    // The entry itself is left out of the clash test, so a name can get a new definition, or just
    // another letter case, under its own name.
    if (other != found && same_scope(other->scope, new_scope) &&
        eq_ignore_case(other->name, new_name)) {
      return std::unexpected(
          EngineError{.kind = EngineError::Kind::NameExists, .name = std::string(new_name)});
    }
  }
  auto entry = build_name_entry(new_name, new_scope, text);
  if (!entry) return std::unexpected(invalid_formula(entry.error()));
  *found = std::move(*entry);
  // Users of the old name may lose their target and users of the new one may gain it, so both sets
  // are linked.
  return relink_name_users(*this, state, {std::string(old_name), std::string(new_name)});
}

EngineResult<RecalcOutcome> Engine::remove_defined_name(std::string_view name,
                                                        std::optional<SheetId> scope) {
  State& state = *state_;
  auto found = std::find_if(state.names.begin(), state.names.end(), [&](const NameEntry& entry) {
    return same_scope(entry.scope, scope) && eq_ignore_case(entry.name, name);
  });
  if (found == state.names.end()) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::UnknownName, .name = std::string(name)});
  }
  // Copied first, because the erase destroys or overwrites the entry that found points to.
  std::string removed = found->name;
  state.names.erase(found);
  return relink_name_users(*this, state, {removed});
}

// Replaces the whole list. The new entries are built aside, so one invalid definition rejects them
// all and the old list stays in force.
EngineResult<RecalcOutcome> Engine::set_defined_names(std::span<const NameDefinition> names) {
  State& state = *state_;
  std::vector<NameEntry> entries;
  for (const NameDefinition& definition : names) {
    if (!is_valid_name(definition.name)) {
      return std::unexpected(
          EngineError{.kind = EngineError::Kind::InvalidName, .name = definition.name});
    }
    if (definition.scope && !state.live_sheet(*definition.scope)) {
      return std::unexpected(
          EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = *definition.scope});
    }
    auto entry = build_name_entry(definition.name, definition.scope, definition.text);
    if (!entry) return std::unexpected(invalid_formula(entry.error()));
    entries.push_back(std::move(*entry));
  }
  // Both lists count: formulas may lose an old name or gain a new one. The old names must be
  // copied before the assignment below discards them.
  std::vector<std::string> affected;
  for (const NameEntry& entry : state.names)
    affected.push_back(entry.name);
  for (const NameEntry& entry : entries)
    affected.push_back(entry.name);
  state.names = std::move(entries);
  return relink_name_users(*this, state, std::move(affected));
}

// Matches the scope exactly and does not fall back to the workbook, unlike find_name. The pointer
// holds only until the list of names changes.
const NameEntry* Engine::find_defined_name(std::string_view name,
                                           std::optional<SheetId> scope) const {
  for (const NameEntry& entry : state_->names) {
    if (same_scope(entry.scope, scope) && eq_ignore_case(entry.name, name)) return &entry;
  }
  return nullptr;
}

std::span<const NameEntry> Engine::defined_names() const {
  return state_->names;
}

// Uses the same search as the dependency walk, so a name found here is the one whose precedents
// were linked.
const Expr* Engine::find_name(std::string_view name, SheetId scope) const {
  const NameEntry* entry = find_name_entry(*state_, name, scope);
  return entry ? entry->expr.get() : nullptr;
}

// Gives a rectangle only for a name whose whole formula is one reference on one sheet. A 3-D span,
// an unknown sheet or any other expression gives nothing; a reference without a sheet is taken on
// the current one.
std::optional<SheetRect> Engine::ref_to_sheet_rect(const NameEntry& entry, SheetId current) const {
  const RangeRef* ref = std::get_if<RangeRef>(&entry.expr->node);
  if (!ref || ref->last_sheet) return std::nullopt;
  SheetId sheet = current;
  if (ref->sheet) {
    std::optional<SheetId> found = find_sheet(*ref->sheet);
    if (!found) return std::nullopt;
    sheet = *found;
  }
  // The reference is resolved as it is stored, from the first cell of the sheet, without the move
  // that evaluate_name_at makes.
  EvalContext ctx = context_for(CellRef{sheet, 0, 0});
  auto area = reference_area(*ref, ctx);
  if (const SheetRect* resolved = std::get_if<SheetRect>(&area)) return *resolved;
  return std::nullopt;
}

// Moves the name's formula to the cell as expand_name does, so that evaluation reads the same
// cells that were linked.
Value Engine::evaluate_name_at(const NameEntry& entry, const CellRef& cell) const {
  Expr moved = relocate_name_formula(*entry.expr, cell.row, cell.col);
  return evaluate_cell_formula(moved, context_for(cell));
}

namespace {

// Whether the tree holds a structured reference or names one of the tables (lower-cased) bare.
bool uses_any_table(const Expr& expr, const std::unordered_set<std::string>& tables) {
  return any_node(expr, [&](const Expr& node) {
    switch (node.kind()) {
      case ExprKind::Name:
        return tables.contains(to_lower(std::get<Expr::Name>(node.node).name));
      // A reference without a table name belongs to the table around its cell.
      case ExprKind::StructuredRef:
        return true;
      default:
        return false;
    }
  });
}

}  // namespace

RecalcOutcome Engine::set_tables(std::vector<TableArea> tables) {
  State& state = *state_;
  if (tables == state.tables) return RecalcOutcome{};
  // Names of the old and the new tables are gathered together, since a formula may lose a table or
  // gain one. This has to happen before the old list is replaced.
  std::unordered_set<std::string> table_names;
  for (const TableArea& table : state.tables)
    table_names.insert(to_lower(table.name));
  for (const TableArea& table : tables)
    table_names.insert(to_lower(table.name));
  // Set before the relinking, which resolves table references against state.tables.
  state.tables = std::move(tables);
  // A name defined over a table moves with it, and so do the formulas that use that name.
  std::vector<std::string> users;
  for (const NameEntry& entry : state.names) {
    if (uses_any_table(*entry.expr, table_names)) users.push_back(entry.name);
  }
  std::vector<CellRef> cells = cells_using_names(state, users);
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    state.sheets[id].for_each_formula([&](const FormulaCell& formula) {
      if (uses_any_table(*formula.expr, table_names)) {
        cells.push_back(
            CellRef{id, position_row(formula.position), position_col(formula.position)});
      }
    });
  }
  // A cell can be found twice, once through a name and once by a table in its own formula.
  sort_unique(cells);
  return relink_cells(*this, state, std::move(cells));
}

std::span<const TableArea> Engine::tables() const {
  return state_->tables;
}

namespace {

// A number by its bits, -0 as 0, so that the key matches exactly where == does.
std::string number_key(double x) {
  return "n" + std::to_string(std::bit_cast<std::uint64_t>(x + 0.0));
}

// The forms under which an item answers a criterion: a text by its label or text value in lower
// case, a number by its value (or, without a number value, by its label), a logical by value.
void item_keys(const PivotFieldItem& record, std::vector<std::string>& keys) {
  // The leading letter keeps the kinds apart. An item labelled 2024 with the number 2024 gets a t
  // and an n key; if its value is the text 2024 it gets a t and an l key, and the number 2024
  // still finds it through the l key.
  keys.push_back("t" + to_lower(record.label));
  if (record.value.is_text()) keys.push_back("t" + to_lower(record.value.as_text()));
  if (record.value.is_number()) {
    keys.push_back(number_key(record.value.number()));
  } else {
    keys.push_back("l" + record.label);
  }
  if (record.value.is_bool()) keys.push_back(record.value.as_bool() ? "b1" : "b0");
}

// The counterpart of item_keys: the two must agree on prefixes and spelling, or lookups miss. A
// value of another kind gives no key, so that criterion matches no cell.
void query_keys(const Value& item, std::vector<std::string>& keys) {
  switch (item.kind()) {
    case ValueKind::Text:
      keys.push_back("t" + to_lower(item.as_text()));
      break;
    case ValueKind::Number:
      keys.push_back(number_key(item.number()));
      keys.push_back("l" + number_to_text(item.number()));
      break;
    case ValueKind::Bool:
      keys.push_back(item.as_bool() ? "b1" : "b0");
      break;
    default:
      break;
  }
}

// The separator keeps the two parts distinct: field ab with item c would otherwise give the same
// key as field a with item bc.
std::string item_key(std::string_view lower_field, std::string_view item) {
  std::string key(lower_field);
  key += '\x1f';
  key += item;
  return key;
}

// The same matching rule as the keys, applied directly. It serves page items, which are not in the
// index, so a change to either form has to be made in both.
bool item_matches(const PivotFieldItem& record, const Value& item) {
  switch (item.kind()) {
    case ValueKind::Text:
      return to_lower(item.as_text()) == to_lower(record.label) ||
             (record.value.is_text() &&
              to_lower(record.value.as_text()) == to_lower(item.as_text()));
    case ValueKind::Number:
      if (record.value.is_number()) return record.value.number() == item.number();
      return number_to_text(item.number()) == record.label;
    case ValueKind::Bool:
      return record.value.is_bool() && record.value.as_bool() == item.as_bool();
    default:
      return false;
  }
}

IndexedPivotArea index_pivot_area(PivotArea area) {
  IndexedPivotArea indexed;
  for (const std::vector<std::string>& names : area.data_fields) {
    std::vector<std::string> lower;
    for (const std::string& name : names)
      lower.push_back(to_lower(name));
    indexed.lower_data_names.push_back(std::move(lower));
  }
  std::vector<std::string> keys;
  for (std::uint32_t item = 0; item < area.items.size(); ++item) {
    keys.clear();
    item_keys(area.items[item], keys);
    const std::string field = to_lower(area.items[item].field);
    for (const std::string& key : keys) {
      std::vector<std::uint32_t>& list = indexed.items_by_key[item_key(field, key)];
      // One item can give the same key twice, as when its label equals its text value. Items come
      // in ascending order, so comparing with the last entry is enough to keep out repeats.
      if (list.empty() || list.back() != item) list.push_back(item);
    }
  }
  const std::size_t items = area.items.size();
  indexed.plain_cells.resize(area.data_fields.size());
  // A flat table with one row of items per data field: with 10 items, item 3 of data field 1 is at
  // 1 * 10 + 3 = 13.
  indexed.cells_by_item.resize(area.data_fields.size() * items);
  indexed.criteria_counts.reserve(area.cells.size());
  for (std::uint32_t index = 0; index < area.cells.size(); ++index) {
    const PivotValueCell& cell = area.cells[index];
    // Pushed before any cell is skipped, so that the counts stay aligned with area.cells.
    indexed.criteria_counts.push_back(static_cast<std::uint32_t>(cell.criteria.size()));
    if (cell.data_field >= area.data_fields.size()) continue;
    if (cell.criteria.empty()) indexed.plain_cells[cell.data_field].push_back(index);
    for (std::uint32_t item : cell.criteria) {
      if (item >= items) continue;
      std::vector<std::uint32_t>& list = indexed.cells_by_item[cell.data_field * items + item];
      // Guards against a cell that names an item twice. The lists stay strictly ascending, which
      // set_union and binary_search in pivot_value need.
      if (list.empty() || list.back() != index) list.push_back(index);
    }
  }
  // Moved last, because the loops above still read the items and cells.
  indexed.area = std::move(area);
  return indexed;
}

}  // namespace

// Replaces all pivot areas of the sheet; an empty list removes its entry. Only the stored areas
// change here: no formula is linked or recalculated.
void Engine::set_pivot_areas(SheetId sheet, std::vector<PivotArea> areas) {
  if (areas.empty()) {
    state_->pivot_areas.erase(sheet);
    return;
  }
  std::vector<IndexedPivotArea> indexed;
  indexed.reserve(areas.size());
  for (PivotArea& area : areas)
    indexed.push_back(index_pivot_area(std::move(area)));
  state_->pivot_areas[sheet] = std::move(indexed);
}

// Looks up a value in the pivot area around the cell: first the data field, then the page items as
// a filter, then the value cell whose criteria are the remaining ones. Every miss on the way gives
// nullopt.
std::optional<Value> Engine::pivot_value(const CellRef& cell, std::string_view data_field,
                                         std::span<const PivotCriterion> criteria) const {
  auto areas = state_->pivot_areas.find(cell.sheet);
  if (areas == state_->pivot_areas.end()) return std::nullopt;
  const IndexedPivotArea* indexed = nullptr;
  for (const IndexedPivotArea& candidate : areas->second) {
    const PivotArea& area = candidate.area;
    // The bounds are inclusive, and the first area that holds the cell is taken.
    if (area.first_row <= cell.row && cell.row <= area.last_row && area.first_col <= cell.col &&
        cell.col <= area.last_col) {
      indexed = &candidate;
      break;
    }
  }
  if (!indexed) return std::nullopt;
  const PivotArea& area = indexed->area;
  const std::string key = to_lower(trim_white(data_field));
  std::optional<std::uint32_t> field;
  // Stops at the first data field that has the key among its names, so an earlier field wins when
  // two share a name.
  for (std::uint32_t i = 0; i < indexed->lower_data_names.size() && !field; ++i) {
    if (std::ranges::find(indexed->lower_data_names[i], key) != indexed->lower_data_names[i].end())
      field = i;
  }
  if (!field) return std::nullopt;
  std::vector<const PivotCriterion*> remaining;
  for (const PivotCriterion& pair : criteria) {
    std::string lowered = to_lower(pair.first);
    // A page field has one chosen item. A criterion on it must match that item and is then
    // dropped, because it takes no part in the count of criteria below; another item means there
    // is no value.
    auto page =
        std::find_if(area.page_items.begin(), area.page_items.end(),
                     [&](const PivotFieldItem& item) { return to_lower(item.field) == lowered; });
    if (page == area.page_items.end()) {
      remaining.push_back(&pair);
    } else if (!item_matches(*page, pair.second)) {
      return std::nullopt;
    }
  }
  auto answer = [&](std::uint32_t index) -> std::optional<Value> {
    const Value& value = area.cells[index].value;
    if (value.is_empty()) return std::nullopt;
    return value;
  };
  if (remaining.empty()) {
    const std::vector<std::uint32_t>& plain = indexed->plain_cells[*field];
    if (plain.empty()) return std::nullopt;
    // The list ascends, so the front is the earliest cell without criteria for this data field.
    return answer(plain.front());
  }
  // Per criterion the sorted cell lists of its keys; the smallest criterion's cells are walked
  // in order and the others tested by binary search. The first with as many criteria wins.
  std::vector<std::vector<const std::vector<std::uint32_t>*>> lists(remaining.size());
  std::size_t smallest = 0;
  std::size_t smallest_size = 0;
  std::vector<std::string> keys;
  for (std::size_t at = 0; at < remaining.size(); ++at) {
    keys.clear();
    query_keys(remaining[at]->second, keys);
    const std::string lowered = to_lower(remaining[at]->first);
    std::size_t size = 0;
    for (const std::string& key : keys) {
      auto found = indexed->items_by_key.find(item_key(lowered, key));
      if (found == indexed->items_by_key.end()) continue;
      for (std::uint32_t item : found->second) {
        const std::vector<std::uint32_t>& cells =
            indexed->cells_by_item[*field * area.items.size() + item];
        if (cells.empty()) continue;
        lists[at].push_back(&cells);
        // An upper bound, since a cell in several lists counts more than once. It only serves to
        // pick the criterion to walk and to detect one without cells.
        size += cells.size();
      }
    }
    // A criterion that no cell meets settles the answer, as all of them must hold.
    if (size == 0) return std::nullopt;
    if (at == 0 || size < smallest_size) {
      smallest = at;
      smallest_size = size;
    }
  }
  std::vector<std::uint32_t> walk;
  for (const std::vector<std::uint32_t>* list : lists[smallest]) {
    std::vector<std::uint32_t> merged;
    // Merging ascending lists gives an ascending one without repeats: {1, 4} and {2, 4} become {1,
    // 2, 4}. The walk thus follows the order of area.cells.
    std::ranges::set_union(walk, *list, std::back_inserter(merged));
    walk = std::move(merged);
  }
  for (std::uint32_t index : walk) {
    // A cell with three criteria is a finer breakdown and does not answer a query with two, even
    // if both match.
    if (indexed->criteria_counts[index] != remaining.size()) continue;
    bool all = true;
    for (std::size_t at = 0; at < remaining.size() && all; ++at) {
      // Every cell of the walk came from this criterion's lists, so it is met already.
      if (at == smallest) continue;
      all = std::ranges::any_of(lists[at], [&](const std::vector<std::uint32_t>* list) {
        return std::ranges::binary_search(*list, index);
      });
    }
    // The first match decides: if its value is empty the answer is nullopt, and no later cell is
    // tried.
    if (all) return answer(index);
  }
  return std::nullopt;
}

}  // namespace norva::formula
