// Sheet removal, renames and duplication, formula rewrites over the whole workbook, and the
// resolution of table references.

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine_state.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula {

using platform::eq_ignore_case;

namespace {

EngineError unknown_sheet(SheetId sheet) {
  return EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet};
}

}  // namespace

// Walks from the top down and asks the rule about a node before its children. A replacement is
// taken as it stands: neither it nor the children of the node it replaces are offered to the rule,
// so a rule may return a node that it would itself match without looping. Nodes the rule declines
// are rebuilt around their mapped children, so the input tree is never changed.
Expr map_expr(const Expr& expr, const std::function<std::optional<Expr>(const Expr&)>& rule) {
  if (std::optional<Expr> replaced = rule(expr)) return std::move(*replaced);
  return std::visit(
      [&](const auto& node) -> Expr {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expr::Array>) {
          std::vector<std::vector<Expr>> rows;
          for (const auto& row : node.rows) {
            std::vector<Expr> mapped;
            for (const Expr& element : row)
              mapped.push_back(map_expr(element, rule));
            rows.push_back(std::move(mapped));
          }
          return Expr::array(std::move(rows));
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          std::vector<Expr> args;
          for (const Expr& arg : node.args)
            args.push_back(map_expr(arg, rule));
          return Expr::call(node.name, std::move(args));
        } else if constexpr (std::is_same_v<T, Expr::Unary>) {
          return Expr::unary(node.op, map_expr(*node.operand, rule));
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
          return Expr::binary(node.op, map_expr(*node.left, rule), map_expr(*node.right, rule));
        } else {
          // The remaining node kinds have no child expressions to map, so the whole node is
          // copied.
          return expr;
        }
      },
      expr.node);
}

namespace {

// The formula takes a tree written for the origin, and the printed text.
void store_rewritten_tree(Engine::State& state, const CellRef& cell, FormulaCell& formula,
                          std::shared_ptr<const Expr> tree, std::uint64_t origin, bool journal) {
  // The former formula has to be recorded before any field below changes, or the journal would
  // hold the new formula as the old one. Nothing is recorded when no journal is open, even if the
  // caller asks for it.
  if (journal && state.rewrite_journal) {
    state.rewrite_journal->push_back(formula.former(cell));
  }
  formula.printed_text = true;
  // The text and the viewed tree belong to the expression being replaced. Left in place, they
  // would go on showing the old formula beside the new tree.
  formula.forget_text();
  formula.expr = std::move(tree);
  formula.origin = origin;
  formula.forget_viewed_tree();
}

}  // namespace

// For a tree already written for the formula's own cell: its position is stored as the origin, so
// the tree needs no shift when read there. The formula gets a tree of its own and stops sharing
// one with its copies.
void replace_formula_tree(Engine::State& state, const CellRef& cell, FormulaCell& formula,
                          Expr tree, bool journal) {
  store_rewritten_tree(state, cell, formula, std::make_shared<const Expr>(std::move(tree)),
                       formula.position, journal);
}

void Engine::open_rewrite_journal() {
  // Opening a journal while one is already open discards the entries gathered so far.
  state_->rewrite_journal.emplace();
}

// The journal closes only once its formulas are out, for a fault on the way to leave them there.
std::vector<FormerFormula> Engine::take_former_formulas() {
  // A journal that was never opened and one that gathered nothing both give an empty list; callers
  // can't tell them apart from the result.
  if (!state_->rewrite_journal) return {};
  std::vector<FormerFormula>& journal = *state_->rewrite_journal;
  // A walk over the formulas in their cells' order needs no sort.
  if (std::ranges::adjacent_find(journal, std::ranges::greater_equal{},
                                 [](const FormerFormula& f) { return pack_cell(f.cell); }) ==
      journal.end()) {
    // The search above looks for a neighbour pair whose first key is greater than or equal to the
    // second. Finding none means the keys rise strictly, which rules out duplicates as well as
    // disorder, so the journal can be handed over whole. Keys 3, 5, 5 would fail on the equal pair
    // and take the slower path below.
    std::vector<FormerFormula> formulas = std::move(journal);
    state_->rewrite_journal.reset();
    return formulas;
  }
  // Sorting pairs of cell key and journal index puts entries for one cell together with the
  // earliest first. With entries for keys 7, 3, 7 the order becomes (3,1), (7,0), (7,2), and
  // entries 1 and 0 are kept.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  order.reserve(journal.size());
  for (std::uint32_t i = 0; i < journal.size(); ++i)
    order.emplace_back(pack_cell(journal[i].cell), i);
  std::sort(order.begin(), order.end());
  std::vector<FormerFormula> sorted;
  // Room is reserved before the first entry is moved out, so the vector needs no further
  // allocation while the journal is partly emptied.
  sorted.reserve(journal.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    // A cell rewritten several times has several entries, and only the first holds the formula as
    // it was before the journal saw any change. The later ones are intermediate states.
    if (i > 0 && order[i].first == order[i - 1].first) continue;
    sorted.push_back(std::move(journal[order[i].second]));
  }
  state_->rewrite_journal.reset();
  return sorted;
}

std::vector<FormulaText> Engine::take_rewrite_journal() {
  // This call has already closed the journal by the time the texts are built, which is why the
  // handler below has to open it again.
  std::vector<FormerFormula> formulas = take_former_formulas();
  std::vector<FormulaText> texts;
  try {
    texts.reserve(formulas.size());
    for (const FormerFormula& former : formulas) {
      FormulaText& text = texts.emplace_back(FormulaText{former.cell, {}});
      // A formula that still had its typed text gives that text back unchanged. Otherwise the text
      // is printed from the tree, after moving it from the origin it was written for to the cell
      // it stood in; printing it unmoved would give the references of another cell.
      if (former.typed) {
        text.text = *former.typed;
      } else {
        text.text = "=";
        append_formula_text(
            text.text, state_->moved_trees.moved(former.tree, former.origin,
                                                 pack_position(former.cell.row, former.cell.col)));
      }
    }
  } catch (...) {
    // The entries were only read while the texts were built, so putting them back loses nothing
    // and a later call can try again. They return sorted and with one entry per cell.
    state_->rewrite_journal.emplace(std::move(formulas));
    throw;
  }
  return texts;
}

// There are three outcomes: a default result when no table is found, an error when the table is
// found but the reference does not resolve against it, and otherwise the resolved area. A
// reference that names a table is looked up by that name wherever the cell is; one without a name
// means the table around the cell.
TableRefResult Engine::resolve_table_ref(const StructuredRef& ref, const CellRef& cell) const {
  const TableArea* table = nullptr;
  if (ref.table) {
    table = find_table(state_->tables, *ref.table);
  } else {
    for (const TableArea& candidate : state_->tables) {
      // Both ends of the table's rows and columns are inclusive, so a formula in its first or last
      // row still counts as inside. The first table that encloses the cell is used.
      if (candidate.sheet == cell.sheet && candidate.first_row <= cell.row &&
          cell.row <= candidate.last_row && candidate.first_col <= cell.col &&
          cell.col <= candidate.last_col) {
        table = &candidate;
        break;
      }
    }
  }
  // An unknown table name and an unnamed reference outside every table end here alike.
  if (!table) return TableRefResult{};
  auto resolved = resolve_structured_ref(*table, ref, cell);
  if (!resolved) return TableRefResult{TableRefResult::Kind::Error, {}, resolved.error()};
  return TableRefResult{TableRefResult::Kind::Area, *resolved, ErrorKind::Ref};
}

const TableArea* Engine::table_by_name(std::string_view name) const {
  return find_table(state_->tables, name);
}

// For when a sheet starts to carry this name. Formulas that named it while no such sheet existed
// are registered again so that their references can resolve, and then logged or recalculated.
// Formulas whose unresolved names are all different are left alone.
void relink_sheet_name_references(Engine& engine, Engine::State& state, std::string_view name) {
  std::vector<CellRef> cells;
  for (const CellRef& cell : state.graph.formulas_with_unresolved_sheets()) {
    std::vector<std::string> names = state.graph.unresolved_sheets(cell);
    if (std::any_of(names.begin(), names.end(), [&](const std::string& unresolved) {
          return eq_ignore_case(unresolved, name);
        })) {
      register_formula(state, engine, cell);
      cells.push_back(cell);
    }
  }
  if (!cells.empty()) log_or_recalculate(engine, state, std::move(cells));
}

// Registers every formula marked as 3-D again, because the cells such a formula reads depend on
// the order and number of tabs and not only on its text. It recalculates nothing; the cells are
// returned so that the caller can merge them with its own changes.
std::vector<CellRef> relink_3d_formulas(Engine::State& state, const Engine& engine) {
  std::vector<CellRef> cells;
  for (SheetId id : state.sheets_with_3d) {
    state.sheets[id].for_each_formula([&](const FormulaCell& formula) {
      if (formula.three_d) cells.push_back(cell_at(id, formula.position));
    });
  }
  // Registration waits until the cells are collected, so that it does not run in the middle of the
  // walk over the sheets' formulas.
  for (const CellRef& cell : cells)
    register_formula(state, engine, cell);
  return cells;
}

// The form for callers that have no other changed cells to merge in.
void relink_3d_references(Engine& engine, Engine::State& state) {
  std::vector<CellRef> cells = relink_3d_formulas(state, engine);
  if (!cells.empty()) log_or_recalculate(engine, state, std::move(cells));
}

namespace {

// Sheet names in a tree: every reference and qualified name naming the old sheet.
bool rename_sheet_in_tree(Expr& expr, std::string_view old_name, std::string_view new_name) {
  bool changed = false;
  std::visit(
      [&](auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, RangeRef>) {
          // A reference without a sheet name follows the sheet its formula is on, so a rename
          // leaves it alone.
          if (node.sheet && eq_ignore_case(*node.sheet, old_name)) {
            node.sheet = std::string(new_name);
            changed = true;
          }
          if (node.last_sheet && eq_ignore_case(*node.last_sheet, old_name)) {
            node.last_sheet = std::string(new_name);
            changed = true;
          }
          // A span whose ends now carry one name is the one sheet, as the parser reads its text.
          if (changed && node.last_sheet && eq_ignore_case(*node.sheet, *node.last_sheet)) {
            // Renaming Jan to Feb in Jan:Feb first gives Feb:Feb and then plain Feb. The test on
            // changed leaves alone a span that this rename did not touch, even if it already names
            // one sheet twice.
            node.last_sheet.reset();
          }
        } else if constexpr (std::is_same_v<T, Expr::QualifiedName>) {
          if (eq_ignore_case(node.sheet, old_name)) {
            node.sheet = std::string(new_name);
            changed = true;
          }
        } else if constexpr (std::is_same_v<T, Expr::Array>) {
          // The compound assignment calls the function even when changed is already true. A
          // short-circuiting "or" would stop at the first match and leave later elements with the
          // old name.
          for (auto& row : node.rows) {
            for (Expr& element : row)
              changed |= rename_sheet_in_tree(element, old_name, new_name);
          }
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          for (Expr& arg : node.args)
            changed |= rename_sheet_in_tree(arg, old_name, new_name);
        } else if constexpr (std::is_same_v<T, Expr::Unary>) {
          changed |= rename_sheet_in_tree(*node.operand, old_name, new_name);
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
          changed |= rename_sheet_in_tree(*node.left, old_name, new_name);
          changed |= rename_sheet_in_tree(*node.right, old_name, new_name);
        }
      },
      expr.node);
  return changed;
}

// References to a deleted sheet become #REF!; 3-D spans lose it at their ends.
bool invalidate_sheet_references(Expr& expr, std::string_view deleted,
                                 const std::vector<std::string>& tab_names) {
  // Finds a name's tab index, ignoring case. The list must still contain the sheet being deleted,
  // since the ends of a span are placed by it; delete_sheet therefore takes the names before it
  // removes anything.
  auto position = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < tab_names.size(); ++i) {
      if (eq_ignore_case(tab_names[i], name)) return i;
    }
    return std::nullopt;
  };
  if (auto* ref = std::get_if<RangeRef>(&expr.node)) {
    if (!ref->sheet) return false;
    if (!ref->last_sheet) {
      if (!eq_ignore_case(*ref->sheet, deleted)) return false;
      // This assignment destroys the node that ref points into, so ref must not be used after it.
      expr = Expr::error(ErrorKind::Ref);
      return true;
    }
    std::optional<std::size_t> i = position(*ref->sheet), j = position(*ref->last_sheet);
    // A span with an end that matches no tab can't be placed in the tab order, and keeps its text.
    if (!i || !j) return false;
    // A sheet deleted from strictly between the ends needs no new text, because the span only
    // names its ends. In A:C, deleting B leaves A:C, which then simply covers fewer tabs.
    if (!eq_ignore_case(*ref->sheet, deleted) && !eq_ignore_case(*ref->last_sheet, deleted)) {
      return false;
    }
    // The tabs of the span without the deleted one, in tab order whichever way the span was
    // written. With tabs A, B, C, deleting A turns A:C into B:C and A:B into plain B, while
    // deleting C turns C:A into A:B. Nothing remains only when both ends named the deleted sheet.
    std::vector<std::string> remaining;
    for (std::size_t at = std::min(*i, *j); at <= std::max(*i, *j); ++at) {
      if (!eq_ignore_case(tab_names[at], deleted)) remaining.push_back(tab_names[at]);
    }
    if (remaining.empty()) {
      expr = Expr::error(ErrorKind::Ref);
    } else if (remaining.size() == 1) {
      ref->sheet = remaining.front();
      ref->last_sheet.reset();
    } else {
      ref->sheet = remaining.front();
      ref->last_sheet = remaining.back();
    }
    return true;
  }
  if (auto* qualified = std::get_if<Expr::QualifiedName>(&expr.node)) {
    if (!eq_ignore_case(qualified->sheet, deleted)) return false;
    expr = Expr::error(ErrorKind::Ref);
    return true;
  }
  bool changed = false;
  if (auto* array = std::get_if<Expr::Array>(&expr.node)) {
    for (auto& row : array->rows) {
      for (Expr& element : row)
        changed |= invalidate_sheet_references(element, deleted, tab_names);
    }
  } else if (auto* call = std::get_if<Expr::Call>(&expr.node)) {
    for (Expr& arg : call->args)
      changed |= invalidate_sheet_references(arg, deleted, tab_names);
  } else if (auto* unary = std::get_if<Expr::Unary>(&expr.node)) {
    changed |= invalidate_sheet_references(*unary->operand, deleted, tab_names);
  } else if (auto* binary = std::get_if<Expr::Binary>(&expr.node)) {
    changed |= invalidate_sheet_references(*binary->left, deleted, tab_names);
    changed |= invalidate_sheet_references(*binary->right, deleted, tab_names);
  }
  return changed;
}

// Applies an in-place edit of the sheet names in trees to formulas, once per tree: the edit
// does not depend on where a tree stands, so the edited tree is still written for the same
// origin and the copies of one formula go on sharing it.
template <typename Edit>
class SheetNameEdit {
 public:
  explicit SheetNameEdit(Edit edit) : edit_(std::move(edit)) {}

  // A changed tree is stored with a new text; false when the edit leaves the formula as it was.
  bool apply(Engine::State& state, SheetId sheet, FormulaCell& formula) {
    // The tree's address is the key, so formulas sharing a tree find the entry made by the first
    // of them and receive the same edited tree.
    auto [at, fresh] = edited_.try_emplace(formula.expr.get());
    if (fresh) {
      // The former tree is held until the walk ends, so that its address names it alone.
      at->second.before = formula.expr;
      // The stored tree is const and may be shared, so the edit works on a copy. If it reports no
      // change the copy is dropped and the null result is remembered, which spares the other
      // formulas with this tree a second attempt.
      Expr tree = *formula.expr;
      if (edit_(tree)) at->second.after = std::make_shared<const Expr>(std::move(tree));
    }
    if (!at->second.after) return false;
    store_rewritten_tree(state, cell_at(sheet, formula.position), formula, at->second.after,
                         formula.origin, true);
    return true;
  }

 private:
  struct Trees {
    std::shared_ptr<const Expr> before;
    std::shared_ptr<const Expr> after;  // null: unchanged
  };
  Edit edit_;
  // Results are remembered for the life of the object, so one object serves a single edit over one
  // walk and must not be reused for another.
  std::unordered_map<const Expr*, Trees> edited_;
};

// Edits a copy and replaces the name's text and tree together, so the two can't disagree. When the
// edit changes nothing the entry is left exactly as it was.
template <typename Edit>
bool edit_name(NameEntry& entry, Edit&& edit) {
  Expr tree = *entry.expr;
  if (!edit(tree)) return false;
  entry.text = name_formula_text(tree);
  entry.expr = std::make_shared<const Expr>(std::move(tree));
  return true;
}

// The common end of an operation that has already registered its formulas. With a change log open
// the cells are only added to it and the outcome reports them without any recalculation; the log's
// owner does that later. Otherwise they are recalculated at once.
RecalcOutcome finish_touched(Engine& engine, Engine::State& state, std::vector<CellRef> touched) {
  sort_unique(touched);
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), touched.begin(), touched.end());
    return RecalcOutcome{touched, std::nullopt, false};
  }
  RecalcOutcome outcome = recalculate_changed(engine, state, touched);
  // A rewritten formula can keep its value, so the touched cells are added to the outcome in case
  // the recalculation did not report them.
  merge_changed(outcome, touched);
  return outcome;
}

}  // namespace

bool rename_sheet_in_expr(Expr& expr, std::string_view old_name, std::string_view new_name) {
  return rename_sheet_in_tree(expr, old_name, new_name);
}

// The order matters: names and formulas are rewritten while the sheet still has its tab, then the
// sheet leaves the graph and the tab order, and only then are the affected formulas registered
// again, so that they resolve against the sheets that remain. A workbook's last sheet is refused.
EngineResult<RecalcOutcome> Engine::delete_sheet(SheetId sheet) {
  State& state = *state_;
  if (!state.live_sheet(sheet)) return std::unexpected(unknown_sheet(sheet));
  if (state.order.size() == 1) {
    return std::unexpected(EngineError{.kind = EngineError::Kind::LastSheet});
  }
  std::string deleted = state.sheets[sheet].name;
  std::vector<std::string> tab_names;
  for (SheetId id : state.order)
    tab_names.push_back(state.sheets[id].name);
  auto invalidate = [&](Expr& tree) {
    return invalidate_sheet_references(tree, deleted, tab_names);
  };

  std::vector<CellRef> touched;
  SheetNameEdit invalidate_formula(invalidate);
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    // Formulas on the doomed sheet vanish with it, so rewriting them would only add needless
    // entries to the journal and to the touched cells.
    if (id == sheet || state.sheets[id].deleted) continue;
    state.sheets[id].for_each_formula_mut([&](FormulaCell& formula) {
      if (invalidate_formula.apply(state, id, formula))
        touched.push_back(cell_at(id, formula.position));
    });
  }
  std::vector<std::string> changed_names;
  std::vector<NameEntry> kept;
  for (NameEntry& entry : state.names) {
    // Names scoped to the sheet go with it. They still count as changed, because formulas on other
    // sheets may use them and have to be linked again. A workbook-wide name has no scope and never
    // matches here.
    if (entry.scope == sheet) {
      changed_names.push_back(entry.name);
      continue;
    }
    if (edit_name(entry, invalidate)) changed_names.push_back(entry.name);
    kept.push_back(std::move(entry));
  }
  state.names = std::move(kept);
  for (const CellRef& cell : cells_using_names(state, changed_names)) {
    // A formula that uses a changed name keeps its own text, yet what it refers to has changed.
    // Cells on the deleted sheet are left out, as they will no longer exist when the touched cells
    // are registered.
    if (cell.sheet != sheet) touched.push_back(cell);
  }
  // The cells that leave the graph must leave the volatile set too, or it would keep keys of cells
  // that are gone.
  for (const CellRef& cell : state.graph.remove_sheet(sheet)) {
    state.volatile_cells.erase(pack_cell(cell));
  }
  sort_unique(touched);
  state.forget_sheet_name(sheet);
  EngineSheet& removed = state.sheets[sheet];
  std::string name = removed.name;
  // The slot is emptied and marked instead of erased, because a SheetId is an index into this list
  // and erasing it would shift the ids of all later sheets. The name is carried over the reset.
  removed = EngineSheet{};
  removed.name = std::move(name);
  removed.deleted = true;
  std::erase_if(state.spill_dirty, [&](const CellRef& cell) { return cell.sheet == sheet; });
  state.order.erase(std::find(state.order.begin(), state.order.end(), sheet));
  for (const CellRef& cell : touched) {
    // Cells without a formula have nothing to register, but stay in the touched list.
    if (state.slot(cell.sheet)->formula_at(pack_position(cell.row, cell.col))) {
      register_formula(state, *this, cell);
    }
  }
  // This has to follow the removal from the tab order. It also picks up spans that had the sheet
  // strictly inside them, whose text did not change and which are therefore not in the list yet.
  for (const CellRef& cell : relink_3d_formulas(state, *this))
    touched.push_back(cell);
  return finish_touched(*this, state, std::move(touched));
}

// Puts former formulas back and returns the ones they displaced, in the same order as the input,
// so that a caller can reverse the step. Each cell must hold a formula on a live sheet at the time
// of the call; anything else is a caller's mistake and throws.
FormulasRestored Engine::restore_formulas(std::span<const FormerFormula> formulas) {
  State& state = *state_;
  FormulasRestored restored;
  restored.before.reserve(formulas.size());
  std::vector<CellRef> touched;
  touched.reserve(formulas.size());
  for (const FormerFormula& former : formulas) {
    EngineSheet* sheet = state.live_sheet(former.cell.sheet);
    const CellSlot* slot =
        sheet ? sheet->cells.find(pack_position(former.cell.row, former.cell.col)) : nullptr;
    if (!slot || slot->kind != CellKind::Formula)
      throw std::logic_error("a formula set back where none stands");
    FormulaCell& formula = sheet->formulas[slot->formula];
    // Taken before take_former overwrites the formula; after that the displaced one could no
    // longer be recorded.
    restored.before.push_back(formula.former(former.cell));
    formula.take_former(former);
    register_formula(state, *this, former.cell, formula);
    touched.push_back(former.cell);
  }
  restored.outcome = finish_touched(*this, state, std::move(touched));
  return restored;
}

// Returns the cells whose formula text changed, sorted and without duplicates. They are not
// recalculated here, as a renamed reference still means the same sheet; only formulas that had
// been waiting for the new name are.
EngineResult<std::vector<CellRef>> Engine::rename_sheet(SheetId sheet, std::string_view name) {
  State& state = *state_;
  if (!state.live_sheet(sheet)) return std::unexpected(unknown_sheet(sheet));
  if (name.empty()) return std::unexpected(EngineError{.kind = EngineError::Kind::EmptySheetName});
  std::optional<SheetId> other = state.find_sheet(name);
  // Finding the sheet itself is allowed, which is what lets a name change only in its case.
  if (other && *other != sheet) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::SheetNameExists, .name = std::string(name)});
  }
  std::string old_name = state.sheets[sheet].name;
  state.forget_sheet_name(sheet);
  state.name_sheet(sheet, std::string(name));
  // When only the case differs, the sheet takes the new spelling but the formulas keep theirs,
  // since sheet names are matched without regard to case. The result is then an empty list.
  if (eq_ignore_case(old_name, name)) return std::vector<CellRef>{};
  auto rename = [&](Expr& tree) { return rename_sheet_in_tree(tree, old_name, name); };
  std::vector<CellRef> changed;
  SheetNameEdit rename_formula(rename);
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    state.sheets[id].for_each_formula_mut([&](FormulaCell& formula) {
      if (rename_formula.apply(state, id, formula))
        changed.push_back(cell_at(id, formula.position));
    });
  }
  for (NameEntry& entry : state.names)
    edit_name(entry, rename);
  // A formula may have named this sheet before any sheet was called that. Such references can
  // resolve now that the name is in use.
  relink_sheet_name_references(*this, state, name);
  sort_unique(changed);
  return changed;
}

// Builds the copy through the ordinary calls for adding a sheet and setting cells, after reading
// what it needs from the source. References and scoped names that mention the source by name are
// turned to the copy, so Source!A1 on the source becomes a reference to the copy's own A1.
EngineResult<std::pair<SheetId, RecalcOutcome>> Engine::duplicate_sheet(SheetId source,
                                                                        std::string_view name) {
  State& state = *state_;
  if (!state.live_sheet(source)) return std::unexpected(unknown_sheet(source));
  std::size_t tab = static_cast<std::size_t>(
      std::find(state.order.begin(), state.order.end(), source) - state.order.begin());
  std::string source_name = state.sheets[source].name;
  std::vector<std::pair<std::uint64_t, CellContent>> copies;
  std::vector<std::pair<std::uint64_t, ArrayExtent>> array_extents;
  const EngineSheet& from = state.sheets[source];
  // Only literals and formulas are collected; slots of other kinds are passed over. The contents
  // are gathered up front so that nothing reads through from once another sheet has been added.
  from.cells.for_each([&](std::uint64_t position, const CellSlot& slot) {
    if (slot.kind == CellKind::Literal) {
      copies.emplace_back(position, CellContent::literal(slot.value.get()));
    } else if (slot.kind == CellKind::Formula) {
      const FormulaCell& formula = from.formulas[slot.formula];
      copies.emplace_back(position,
                          CellContent::formula(formula.text(), formula.own_tree()));
      // The source keys its array extents by formula slot. They are carried by cell position
      // instead, because a slot number has no meaning on the copy.
      if (const ArrayExtent* extent = from.array_extents.find(slot.formula))
        array_extents.emplace_back(position, *extent);
    }
  });
  // Cells are set in order of position, so the result does not depend on the order in which the
  // cell store is walked.
  std::sort(copies.begin(), copies.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  auto row_index = from.row_index;
  auto added = add_sheet(name);
  if (!added) return std::unexpected(added.error());
  SheetId copy = *added;
  state.sheets[copy].row_index = std::move(row_index);
  // The new names are gathered aside, because appending to state.names inside the loop over it
  // could invalidate the iteration. A name whose formula does not mention the source is duplicated
  // all the same, with only its scope changed.
  std::vector<NameEntry> scoped;
  for (const NameEntry& entry : state.names) {
    if (entry.scope != source) continue;
    NameEntry duplicate = entry;
    duplicate.scope = copy;
    edit_name(duplicate, [&](Expr& tree) { return rename_sheet_in_tree(tree, source_name, name); });
    scoped.push_back(std::move(duplicate));
  }
  for (NameEntry& entry : scoped)
    state.names.push_back(std::move(entry));
  (void)move_sheet(copy, static_cast<std::uint32_t>(tab + 1));
  // Remembers whether the log is this call's own. The log lets all the cells be stored before one
  // recalculation at the end. If a caller already has one open, the changes stay in it and the
  // outcome returned here is empty.
  bool opened = !state.change_log;
  open_change_log();
  std::optional<EngineError> failure;
  for (auto& [position, content] : copies) {
    if (const CellContent::Formula* formula = content.as_formula()) {
      Expr tree = *formula->expr;
      // Formulas that do not name the source keep their collected text and tree, so only changed
      // ones are printed anew.
      if (rename_sheet_in_tree(tree, source_name, name)) {
        std::string text = "=" + formula_to_text(tree);
        content =
            CellContent::formula(std::move(text), std::make_shared<const Expr>(std::move(tree)));
      }
    }
    auto stored = set_cell(cell_at(copy, position), std::move(content));
    if (!stored) {
      failure = stored.error();
      break;
    }
  }
  // Extents are set after the cells, because each belongs to a formula that has to be on the copy
  // first.
  for (const auto& [position, extent] : array_extents) {
    if (failure) break;
    (void)set_array_extent(cell_at(copy, position), extent);
  }
  RecalcOutcome outcome;
  // The flush comes before the failure is returned, so that a log opened here does not stay open
  // after an error.
  if (opened) outcome = flush_changes();
  if (failure) return std::unexpected(*failure);
  return std::make_pair(copy, std::move(outcome));
}

namespace {

// Whether the rule replaces any node of the tree; a walk that builds nothing, so that a rewrite
// costs a rebuild only for the formulas it changes.
bool rule_touches(const Expr& expr, const std::function<std::optional<Expr>(const Expr&)>& rule) {
  // The rule's replacement is thrown away here and asked for again by map_expr, so a rule has to
  // give the same answer each time for the same node and cell. The walk stops at the first match.
  if (rule(expr)) return true;
  return std::visit(
      [&](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expr::Array>) {
          for (const auto& row : node.rows) {
            for (const Expr& element : row) {
              if (rule_touches(element, rule)) return true;
            }
          }
          return false;
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          for (const Expr& arg : node.args) {
            if (rule_touches(arg, rule)) return true;
          }
          return false;
        } else if constexpr (std::is_same_v<T, Expr::Unary>) {
          return rule_touches(*node.operand, rule);
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
          return rule_touches(*node.left, rule) || rule_touches(*node.right, rule);
        } else {
          return false;
        }
      },
      expr.node);
}

// Restricted, it rewrites the formulas of one sheet and leaves the defined names alone; otherwise
// it covers every sheet and then the names. All changed cells are collected first and linked again
// in one go at the end.
RecalcOutcome rewrite_with(Engine& engine, Engine::State& state, bool restrict, SheetId sheet,
                           const FormulaRule& rule) {
  std::vector<CellRef> touched;
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    if (restrict && id != sheet) continue;
    state.sheets[id].for_each_formula_mut([&](FormulaCell& formula) {
      CellRef cell = cell_at(id, formula.position);
      const auto at_cell = [&](const Expr& node) { return rule(node, cell); };
      // The tree is read as it applies at this cell, since the rule is given the cell and may
      // depend on it. The reference own may refer to scratch, so scratch has to stay in scope
      // until the rewrite is done.
      std::optional<Expr> scratch;
      const Expr& own = formula.tree(scratch);
      if (!rule_touches(own, at_cell)) return;
      Expr tree = map_expr(own, at_cell);
      // A rule can replace a node with an equal one. Such a formula keeps its text and is not
      // counted as touched.
      if (tree == own) return;
      replace_formula_tree(state, cell, formula, std::move(tree));
      touched.push_back(cell);
    });
  }
  if (!restrict) {
    std::vector<std::string> changed_names;
    SheetId first = state.order.empty() ? 0 : state.order.front();
    for (NameEntry& entry : state.names) {
      // A name has no cell of its own, so the rule is given row 0, column 0 of the sheet it is
      // scoped to, or of the first tab for a workbook-wide name.
      CellRef origin{entry.scope ? *entry.scope : first, 0, 0};
      Expr tree = map_expr(*entry.expr, [&](const Expr& node) { return rule(node, origin); });
      if (tree == *entry.expr) continue;
      entry.text = name_formula_text(tree);
      entry.expr = std::make_shared<const Expr>(std::move(tree));
      changed_names.push_back(entry.name);
    }
    // Formulas that use a changed name need linking again although their own trees are the same.
    std::vector<CellRef> users = cells_using_names(state, changed_names);
    touched.insert(touched.end(), users.begin(), users.end());
  }
  sort_unique(touched);
  return relink_cells(engine, state, std::move(touched));
}

}  // namespace

RecalcOutcome Engine::rewrite_all_formulas(bool restrict, SheetId sheet, const FormulaRule& rule) {
  return rewrite_with(*this, *state_, restrict, sheet, rule);
}

RecalcOutcome Engine::rewrite_formulas(const FormulaRule& rule) {
  // With the restriction off, the sheet id passed here is not looked at.
  return rewrite_all_formulas(false, 0, rule);
}

}  // namespace norva::formula

namespace norva::formula {

// Accepts any two opposite corners. Rows 5 and 1 with columns 2 and 7 give rows 1 to 5 and columns
// 2 to 7.
SheetRect normalized_range(SheetId sheet, std::uint32_t row_a, std::uint32_t col_a,
                           std::uint32_t row_b, std::uint32_t col_b) {
  return SheetRect{sheet, std::min(row_a, row_b), std::min(col_a, col_b), std::max(row_a, row_b),
                   std::max(col_a, col_b)};
}

bool cell_rect_contains(const SheetRect& area, const CellRef& cell) {
  return area_contains(area, cell.sheet, cell.row, cell.col);
}

namespace {

// A table's structured references, and its bare name, as the references they resolve to.
std::optional<Expr> table_reference_as_range(const Expr& node, const TableArea& table,
                                             std::string_view table_sheet, const CellRef& cell,
                                             bool on_table_sheet) {
  StructuredRef ref;
  if (const auto* structured = std::get_if<Box<StructuredRef>>(&node.node)) {
    ref = **structured;
    // The reference belongs to this table if it names it, or if it names no table and the cell
    // lies inside this one. A reference that names another table satisfies neither test and is
    // left alone, even inside this table.
    bool named = ref.table && eq_ignore_case(*ref.table, table.name);
    bool inside = !ref.table && cell.sheet == table.sheet && table.first_row <= cell.row &&
                  cell.row <= table.last_row && table.first_col <= cell.col &&
                  cell.col <= table.last_col;
    if (!named && !inside) return std::nullopt;
  } else if (const auto* name = std::get_if<Expr::Name>(&node.node)) {
    if (!eq_ignore_case(name->name, table.name)) return std::nullopt;
    // A bare table name is treated as a structured reference with nothing but the table set, so
    // both forms share the resolution below.
    ref.table = table.name;
  } else {
    return std::nullopt;
  }
  auto area = resolve_structured_ref(table, ref, cell);
  // A reference that can't be resolved is still replaced, by its error, so the formula does not go
  // on depending on the table.
  if (!area) return Expr::error(area.error());
  // A this-row reference follows its formula from row to row, so its rows stay relative; all other
  // rows, and the columns in every case, are made absolute. Resolved to row 4, columns 1 to 3, it
  // becomes the ends (4,1) and (4,3) with free rows and fixed columns.
  bool relative_rows =
      std::find(ref.items.begin(), ref.items.end(), TableItem::ThisRow) != ref.items.end();
  CellAddress start{area->r0, area->c0, !relative_rows, true};
  CellAddress end{area->r1, area->c1, !relative_rows, true};
  RangeRef out;
  // The sheet name is written only where the formula is on a different sheet from the table.
  if (!on_table_sheet) out.sheet = std::string(table_sheet);
  // An area of one cell is written as a single address and not as a range with two equal ends.
  if (start == end) {
    out.range = start;
  } else {
    out.range = Area{start, end};
  }
  return Expr::reference(std::move(out));
}

}  // namespace

RecalcOutcome Engine::convert_table_references(std::string_view name) {
  const TableArea* found = find_table(state_->tables, name);
  if (!found) return RecalcOutcome{};
  // The table and its sheet's name are copied, so that the rule does not rely on references into
  // the engine's state while that state is being rewritten. An unknown table name has already
  // returned an empty outcome.
  TableArea table = *found;
  std::string table_sheet = state_->sheets[table.sheet].name;
  return rewrite_with(*this, *state_, false, 0, [&](const Expr& node, const CellRef& cell) {
    return table_reference_as_range(node, table, table_sheet, cell, cell.sheet == table.sheet);
  });
}

// Renames the table in one sheet's formulas only, both as a bare name and inside structured
// references. Defined names are not rewritten, and a structured reference that names no table
// needs no change.
RecalcOutcome Engine::rename_table_in_sheet(SheetId sheet, std::string_view old_name,
                                            std::string_view new_name) {
  NamePair pair = new_name_pair(old_name, new_name);
  return rewrite_all_formulas(true, sheet, [&](const Expr& node, const CellRef&) -> std::optional<Expr> {
    if (const auto* name = std::get_if<Expr::Name>(&node.node)) {
      if (eq_ignore_case(name->name, pair.old_name)) return Expr::name(pair.new_name);
      return std::nullopt;
    }
    if (const auto* structured = std::get_if<Box<StructuredRef>>(&node.node)) {
      if ((*structured)->table && eq_ignore_case(*(*structured)->table, pair.old_name)) {
        // The node is const and may be shared, so the reference is copied, renamed and wrapped in
        // a new node that keeps its other parts.
        StructuredRef renamed = **structured;
        renamed.table = pair.new_name;
        return Expr::structured(std::move(renamed));
      }
    }
    return std::nullopt;
  });
}

std::optional<SheetId> CandidateView::find_sheet(std::string_view name) const {
  return engine_.find_sheet(name);
}
// The view answers as if the candidate were already in its cell, without writing anything to the
// engine.
Value CandidateView::value_at(const CellRef& cell) const {
  return cell == cell_ ? candidate_ : engine_.value_at(cell);
}

void CandidateView::read_area(const SheetRect& area, std::span<Value> out) const {
  engine_.read_area(area, out);
  if (cell_rect_contains(area, cell_)) {
    // The area is laid out row by row, and the candidate overwrites the value the engine put
    // there. For an area starting at row 2 with columns 1 to 4, the cell (3,2) has index 1 * 4 + 1
    // = 5. The containment test keeps both subtractions from wrapping, and widening first keeps
    // the product from overflowing 32 bits.
    out[std::size_t{cell_.row - area.r0} * (std::size_t{area.c1} - area.c0 + 1) +
        (cell_.col - area.c0)] = candidate_;
  }
}
// The extent is stretched to take in the candidate, or a whole-column read could stop short of it.
// A last row of 3 and last column of 5 with a candidate at (7,2) give 7 and 5; on a sheet without
// an extent the candidate's cell is the extent.
std::optional<Extent> CandidateView::sheet_extent(SheetId sheet) const {
  std::optional<Extent> extent = engine_.sheet_extent(sheet);
  if (sheet != cell_.sheet) return extent;
  if (!extent) return Extent{cell_.row, cell_.col};
  return Extent{std::max(extent->last_row, cell_.row), std::max(extent->last_col, cell_.col)};
}
std::uint8_t CandidateView::row_visibility(SheetId sheet, std::uint32_t row) const {
  return engine_.row_visibility(sheet, row);
}
bool CandidateView::subtotal_cell_lookup(const CellRef& cell) const {
  // The candidate is a plain value, so its cell never counts as a subtotal, whatever formula the
  // engine holds there.
  return cell != cell_ && engine_.subtotal_cell_lookup(cell);
}
std::vector<std::pair<std::uint32_t, std::uint32_t>> CandidateView::subtotal_cells_in(
    const SheetRect& area) const {
  auto cells = engine_.subtotal_cells_in(area);
  // The candidate stands in for whatever the cell holds.
  if (area.sheet == cell_.sheet) std::erase(cells, std::pair{cell_.row, cell_.col});
  return cells;
}
// From here on the view gives fixed answers and does not ask the engine: no spills, sheet spans,
// defined names, tables or pivot values. A formula evaluated through it gets the same answer for
// these whether or not the workbook has them.
std::optional<std::pair<std::uint32_t, std::uint32_t>> CandidateView::spill_size(
    const CellRef&) const {
  return std::nullopt;
}
std::optional<std::vector<std::string>> CandidateView::sheets_between(std::string_view,
                                                                      std::string_view) const {
  return std::nullopt;
}
const Expr* CandidateView::find_name(std::string_view, SheetId) const {
  return nullptr;
}
TableRefResult CandidateView::resolve_table_ref(const StructuredRef&, const CellRef&) const {
  // The same default result that the engine gives when it finds no table.
  return TableRefResult{};
}
std::optional<Value> CandidateView::pivot_value(const CellRef&, std::string_view,
                                                std::span<const PivotCriterion>) const {
  return std::nullopt;
}

}  // namespace norva::formula
