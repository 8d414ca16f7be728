/*
 * Turns formula trees into text, in A1 or R1C1 form, and reads cell addresses, row numbers and
 * names back from text. A printer walks the tree recursively and appends to one caller-owned
 * string, setting parentheses by operator precedence so that the text reads back as the same tree.
 * For some operators it looks again at the bytes just written and inserts parentheses afterwards.
 * Rows and columns are zero-based in the tree and one-based in A1 text, so printers add one and
 * parsers subtract it. Two further walks gather a tree's references and estimate how long its text
 * can grow.
 */
#include "norva/engine_formula/ast.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chars.hpp"
#include "decimal.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

namespace {

// Indexed by the code of TableItem, so the order here must follow that enum.
constexpr std::string_view kItemNames[] = {"#All", "#Headers", "#Data", "#Totals", "#This Row"};

// A higher number binds tighter. The unary operators take 6 to 8 and 11 in precedence(), which
// shares this scale, so a new level has to fit both functions.
int binary_precedence(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eq:
    case BinaryOp::Ne:
    case BinaryOp::Lt:
    case BinaryOp::Le:
    case BinaryOp::Gt:
    case BinaryOp::Ge:
      return 1;
    case BinaryOp::Concat:
      return 2;
    case BinaryOp::Add:
    case BinaryOp::Sub:
      return 3;
    case BinaryOp::Mul:
    case BinaryOp::Div:
      return 4;
    case BinaryOp::Pow:
      return 5;
    case BinaryOp::Intersect:
      return 9;
    case BinaryOp::Range:
      return 10;
    case BinaryOp::Union:
      break;
  }
  // A union prints its own parentheses, so it ranks with the literals and calls and gets no second
  // pair from the operator around it.
  return 12;
}

// Negation (6) binds tighter than power (5): a power of a negated 2 prints as -2^2, while the
// negation of 2^2 prints as -(2^2).
int precedence(const Expr& expr) {
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node))
    return binary_precedence(binary->op);
  if (const auto* unary = std::get_if<Expr::Unary>(&expr.node)) {
    switch (unary->op) {
      case UnaryOp::Neg:
      case UnaryOp::Plus:
        return 6;
      case UnaryOp::Percent:
        return 7;
      case UnaryOp::ImplicitIntersection:
        return 8;
      case UnaryOp::Spill:
        return 11;
    }
  }
  // Literals, names, references, calls and arrays stand as one unit and need no parentheses for
  // precedence.
  return 12;
}

constexpr std::string_view binary_text(BinaryOp op) {
  // Indexed by the operator's code, so the order must match BinaryOp. The intersection's text is a
  // single space, and print_binary relies on that one-byte length to find where the right operand
  // starts.
  constexpr std::string_view texts[] = {"+", "-",  "*", "/",  "^", "&", "=", "<>",
                                        "<", "<=", ">", ">=", ":", " ", ","};
  return texts[static_cast<std::size_t>(op)];
}

bool is_unary(const Expr& expr, UnaryOp op) {
  const auto* unary = std::get_if<Expr::Unary>(&expr.node);
  return unary != nullptr && unary->op == op;
}

void append_u64(std::string& out, std::uint64_t n) {
  // The longest 64-bit number takes 20 characters, sign included, so to_chars has room and its
  // error code needs no test.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

void append_i64(std::string& out, std::int64_t n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

// Literal numbers keep every digit: shortest round trip, plain from 1e-6 up to 1e15.
void append_literal_number(std::string& out, double x) {
  append_shortest_number(out, x, 1e-6, false);
}

// Any byte from 0x80 up belongs to a multi-byte UTF-8 character and counts as part of a name,
// which lets callers test a single byte without decoding.
bool is_word_byte(char c) {
  return platform::ascii::is_letter(c) || platform::ascii::is_digit(c) || c == '.' || c == '?' ||
         c == '\\' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The first byte of what the parser reads as an operand after a gap: a number, a name or
// reference, a quoted sheet, "(", "$" or a structured reference.
bool starts_operand(char c) {
  return is_word_byte(c) || c == '\'' || c == '(' || c == '$' || c == '[';
}

// A column name that may stand bare after "[@": letters, digits, ".", "?", "\", "_", not
// starting with a digit.
bool is_plain_column(std::string_view name) {
  // An empty name is not plain either, so it goes out bracketed, as [@[]].
  if (name.empty() || platform::ascii::is_digit(name.front())) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto step = platform::next_scalar(name, i);
    const char32_t c = step.scalar;
    // 0xAA and 0xB2 are the first letter and the first numeric character beyond ASCII, so the
    // cheap comparison spares the table lookup below them.
    const bool ok = c < 0x80 ? (platform::ascii::is_letter(static_cast<char>(c)) ||
                                platform::ascii::is_digit(static_cast<char>(c)) || c == '.' ||
                                c == '?' || c == '\\' || c == '_')
                             : ((c >= 0xAA && platform::is_alphabetic(c)) ||
                                (c >= 0xB2 && platform::is_numeric(c)));
    if (!ok) return false;
    i += step.length;
  }
  return true;
}

// An apostrophe goes before each character that has a meaning inside brackets, itself included:
// a#b becomes a'#b.
void append_escaped_column(std::string& out, std::string_view column) {
  for (char c : column) {
    if (c == '#' || c == '\'' || c == '[' || c == ']') out.push_back('\'');
    out.push_back(c);
  }
}

// Prints [A], or [A]:[B] for a column range. It reads first_column without a test, so callers must
// have checked that it is set.
void append_column_part(std::string& out, const StructuredRef& ref) {
  out.push_back('[');
  append_escaped_column(out, *ref.first_column);
  out.push_back(']');
  if (ref.last_column) {
    out.append(":[");
    append_escaped_column(out, *ref.last_column);
    out.push_back(']');
  }
}

// The forms, from short to long: T[@Col] or T[@[a b]] for the current row, T[] for no item and no
// column, T[Col] for a lone column, T[#All] for a lone item, and T[[#Headers],[Col]] for items
// with columns. A missing table name prints nothing before the bracket.
void append_structured_ref(std::string& out, const StructuredRef& ref) {
  if (ref.table) out.append(*ref.table);
  const bool this_row =
      std::find(ref.items.begin(), ref.items.end(), TableItem::ThisRow) != ref.items.end();
  // A reference that spelled the item out keeps [#This Row] through the general forms below;
  // otherwise the short @ form is used.
  if (this_row && !ref.explicit_this_row) {
    out.append("[@");
    if (ref.first_column) {
      if (!ref.last_column && is_plain_column(*ref.first_column)) {
        out.append(*ref.first_column);
      } else {
        append_column_part(out, ref);
      }
    }
    out.push_back(']');
    return;
  }
  if (ref.items.empty()) {
    if (!ref.first_column) {
      out.append("[]");
      return;
    }
    // A lone column stands in one pair of brackets unless that would read back as another form:
    // a column range, a blank name, or one whose first visible character is "@".
    const std::string_view trimmed = chars::trim(*ref.first_column);
    if (!ref.last_column && !trimmed.empty() && trimmed.front() != '@') {
      append_column_part(out, ref);
      return;
    }
    out.push_back('[');
    append_column_part(out, ref);
    out.push_back(']');
    return;
  }
  if (ref.items.size() == 1 && !ref.first_column) {
    out.push_back('[');
    out.append(kItemNames[static_cast<std::size_t>(ref.items.front())]);
    out.push_back(']');
    return;
  }
  out.push_back('[');
  bool first = true;
  for (TableItem item : ref.items) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('[');
    out.append(kItemNames[static_cast<std::size_t>(item)]);
    out.push_back(']');
  }
  if (ref.first_column) {
    out.push_back(',');
    append_column_part(out, ref);
  }
  out.push_back(']');
}

void append_cell_a1(std::string& out, const CellAddress& cell) {
  if (cell.col_absolute) out.push_back('$');
  append_column_letters(out, cell.col);
  if (cell.row_absolute) out.push_back('$');
  // Widened before adding one, so that even the largest 32-bit row cannot wrap to 0.
  append_u64(out, std::uint64_t{cell.row} + 1);
}

// The cases follow the order of the alternatives in RangeKind: cell, area, columns, rows. If that
// order changed, std::get would throw here.
void append_range_a1(std::string& out, const RangeKind& range) {
  switch (range.index()) {
    case 0:
      append_cell_a1(out, std::get<CellAddress>(range));
      return;
    case 1: {
      const Area& area = std::get<Area>(range);
      append_cell_a1(out, area.start);
      out.push_back(':');
      append_cell_a1(out, area.end);
      return;
    }
    case 2: {
      const Columns& cols = std::get<Columns>(range);
      if (cols.first_absolute) out.push_back('$');
      append_column_letters(out, cols.first);
      out.push_back(':');
      if (cols.last_absolute) out.push_back('$');
      append_column_letters(out, cols.last);
      return;
    }
    default: {
      const Rows& rows = std::get<Rows>(range);
      if (rows.first_absolute) out.push_back('$');
      append_u64(out, std::uint64_t{rows.first} + 1);
      out.push_back(':');
      if (rows.last_absolute) out.push_back('$');
      append_u64(out, std::uint64_t{rows.last} + 1);
      return;
    }
  }
}

// With base 5, a relative value 3 prints as R[-2], a relative 5 as plain R, and an absolute 3 as
// R4. Absolute numbers are one-based, while relative ones are plain differences and may be
// negative.
void append_r1c1_coordinate(std::string& out, char letter, std::uint32_t value, bool absolute,
                            std::uint32_t base) {
  out.push_back(letter);
  if (absolute) {
    append_u64(out, std::uint64_t{value} + 1);
  } else if (value != base) {
    out.push_back('[');
    // Both sides are made signed first, since an unsigned difference would wrap for a line before
    // the base.
    append_i64(out, static_cast<std::int64_t>(value) - static_cast<std::int64_t>(base));
    out.push_back(']');
  }
}

void append_r1c1_cell(std::string& out, const CellAddress& cell, std::uint32_t base_row,
                      std::uint32_t base_col) {
  append_r1c1_coordinate(out, 'R', cell.row, cell.row_absolute, base_row);
  append_r1c1_coordinate(out, 'C', cell.col, cell.col_absolute, base_col);
}

// Whole columns or rows whose two ends print alike shrink to one end: C[1]:C[1] becomes C[1]. The
// ends are compared as text, so an absolute and a relative end on the same line stay apart.
void append_r1c1_span(std::string& out, char letter, const LineSpan& span, std::uint32_t base) {
  const std::size_t start = out.size();
  append_r1c1_coordinate(out, letter, span.first, span.first_absolute, base);
  const std::size_t first_end = out.size();
  out.push_back(':');
  append_r1c1_coordinate(out, letter, span.last, span.last_absolute, base);
  // The views point into the string's own buffer, so they are taken after the last append, which
  // could have moved it.
  const std::string_view first(out.data() + start, first_end - start);
  const std::string_view last(out.data() + first_end + 1, out.size() - first_end - 1);
  if (first == last) out.resize(first_end);
}

// Holds a reference to the output string, which must outlive the printer. The base cell matters
// for R1C1 text alone.
class Printer {
 public:
  Printer(std::string& out, bool r1c1, std::uint32_t base_row, std::uint32_t base_col)
      : out_(out), r1c1_(r1c1), base_row_(base_row), base_col_(base_col) {}

  // References print moved by the offsets, as offset_formula moves them.
  void move_by(std::int64_t row_offset, std::int64_t col_offset) {
    row_offset_ = row_offset;
    col_offset_ = col_offset;
    // Zero offsets leave the flag off, so such a print takes the ordinary path and cannot report a
    // lost reference.
    moving_ = row_offset != 0 || col_offset != 0;
  }
  // Whether a moved reference left the grid, where the moved tree holds an error instead.
  bool left_grid() const { return left_grid_; }

  // Each case appends its text at the end of the string and nothing after it. print_binary depends
  // on this when it closes a parenthesis late by a plain push_back.
  void print(const Expr& expr) {
    switch (expr.kind()) {
      case ExprKind::Number:
        append_literal_number(out_, std::get<Expr::Number>(expr.node).value);
        return;
      case ExprKind::Text:
        print_text(std::get<Expr::Text>(expr.node).value);
        return;
      case ExprKind::Bool:
        out_.append(std::get<Expr::Bool>(expr.node).value ? "TRUE" : "FALSE");
        return;
      case ExprKind::Error:
        out_.append(error_text(std::get<Expr::Error>(expr.node).kind));
        return;
      case ExprKind::Reference:
        print_reference(std::get<RangeRef>(expr.node));
        return;
      case ExprKind::Name:
        out_.append(std::get<Expr::Name>(expr.node).name);
        return;
      case ExprKind::QualifiedName: {
        const auto& qualified = std::get<Expr::QualifiedName>(expr.node);
        append_sheet_prefix(out_, qualified.sheet, std::nullopt);
        out_.append(qualified.name);
        return;
      }
      case ExprKind::StructuredRef:
        append_structured_ref(out_, *std::get<Box<StructuredRef>>(expr.node));
        return;
      case ExprKind::Array:
        print_array(std::get<Expr::Array>(expr.node));
        return;
      case ExprKind::Call:
        print_call(std::get<Expr::Call>(expr.node));
        return;
      // A left-out argument prints nothing; the commas written by print_args keep its place, as in
      // F(1,,2).
      case ExprKind::Missing:
        return;
      case ExprKind::Unary:
        print_unary(std::get<Expr::Unary>(expr.node));
        return;
      case ExprKind::Binary:
        print_binary(std::get<Expr::Binary>(expr.node));
        return;
    }
  }

 private:
  // A quote inside the text is doubled, so a"b prints as "a""b".
  void print_text(std::string_view text) {
    out_.push_back('"');
    for (char c : text) {
      if (c == '"') out_.push_back('"');
      out_.push_back(c);
    }
    out_.push_back('"');
  }

  // The sheet prefix goes out first and is not affected by moving. Moved references are written in
  // A1 form before the R1C1 flag is looked at, so the two modes are not meant to be combined.
  void print_reference(const RangeRef& ref) {
    if (ref.sheet) append_sheet_prefix(out_, *ref.sheet, ref.last_sheet);
    if (moving_) {
      if (const auto* cell = std::get_if<CellAddress>(&ref.range)) {
        // offset_cell changes the cell in place, so it works on a copy and the tree stays as it
        // was.
        CellAddress moved = *cell;
        if (offset_cell(moved, row_offset_, col_offset_)) {
          append_cell_a1(out_, moved);
          return;
        }
      } else if (const std::optional<RangeKind> moved =
                     offset_range(ref.range, row_offset_, col_offset_)) {
        append_range_a1(out_, *moved);
        return;
      }
      // The text is given up; the error keeps every operand printed, as the operators'
      // look-backs at their neighbours' text expect.
      left_grid_ = true;
      out_.append("#REF!");
      return;
    }
    if (!r1c1_) {
      append_range_a1(out_, ref.range);
      return;
    }
    switch (ref.range.index()) {
      case 0:
        append_r1c1_cell(out_, std::get<CellAddress>(ref.range), base_row_, base_col_);
        return;
      case 1: {
        const Area& area = std::get<Area>(ref.range);
        append_r1c1_cell(out_, area.start, base_row_, base_col_);
        out_.push_back(':');
        append_r1c1_cell(out_, area.end, base_row_, base_col_);
        return;
      }
      case 2:
        append_r1c1_span(out_, 'C', std::get<Columns>(ref.range), base_col_);
        return;
      default:
        append_r1c1_span(out_, 'R', std::get<Rows>(ref.range), base_row_);
        return;
    }
  }

  void print_array(const Expr::Array& array) {
    out_.push_back('{');
    for (std::size_t r = 0; r < array.rows.size(); ++r) {
      if (r != 0) out_.push_back(';');
      for (std::size_t c = 0; c < array.rows[r].size(); ++c) {
        if (c != 0) out_.push_back(',');
        print(array.rows[r][c]);
      }
    }
    out_.push_back('}');
  }

  // Starts at index from, so that an invoked call can skip its callee, which has been printed
  // already. With nothing left to print the result is "()".
  void print_args(const std::vector<Expr>& args, std::size_t from) {
    out_.push_back('(');
    for (std::size_t i = from; i < args.size(); ++i) {
      if (i != from) out_.push_back(',');
      print(args[i]);
    }
    out_.push_back(')');
  }

  void print_call(const Expr::Call& call) {
    // Only a call can be invoked directly in text (F(x)(y)); any other callee stays a plain call
    // so that the text reads back as the same tree.
    if (call.name == "_XLINVOKE" && !call.args.empty() &&
        call.args.front().kind() == ExprKind::Call) {
      // The tree holds F(x)(y) as _XLINVOKE with F(x) as its first argument and y as the second.
      print(call.args.front());
      print_args(call.args, 1);
      return;
    }
    out_.append(call.name);
    print_args(call.args, 0);
  }

  void print_operand(const Expr& operand, bool parenthesise) {
    if (parenthesise) out_.push_back('(');
    print(operand);
    if (parenthesise) out_.push_back(')');
  }

  // An operand of equal rank needs no parentheses, so a double negation prints as --A1. A looser
  // one does: the percent of a negation is (-A1)%, since -A1% would negate the percent.
  void print_unary(const Expr::Unary& unary) {
    switch (unary.op) {
      case UnaryOp::Neg:
      case UnaryOp::Plus:
        out_.push_back(unary.op == UnaryOp::Neg ? '-' : '+');
        print_operand(*unary.operand, precedence(*unary.operand) < 6);
        return;
      case UnaryOp::ImplicitIntersection:
        out_.push_back('@');
        print_operand(*unary.operand, precedence(*unary.operand) < 8);
        return;
      case UnaryOp::Percent:
        print_operand(*unary.operand, precedence(*unary.operand) < 7);
        out_.push_back('%');
        return;
      case UnaryOp::Spill:
        // "##" does not read back, so a spill of a spill keeps its parentheses.
        print_operand(*unary.operand,
                      precedence(*unary.operand) < 11 || is_unary(*unary.operand, UnaryOp::Spill));
        out_.push_back('#');
        return;
    }
  }

  // Only a left-nested union reads back as one list, so only those are flattened.
  void print_union_list(const Expr::Binary& binary) {
    if (const auto* inner = std::get_if<Expr::Binary>(&binary.left->node);
        inner != nullptr && inner->op == BinaryOp::Union) {
      print_union_list(*inner);
    } else {
      print(*binary.left);
    }
    out_.push_back(',');
    print(*binary.right);
  }

  void print_binary(const Expr::Binary& binary) {
    if (binary.op == BinaryOp::Union) {
      out_.push_back('(');
      print_union_list(binary);
      out_.push_back(')');
      return;
    }
    const int p = binary_precedence(binary.op);
    const Expr& right = *binary.right;
    // Operators group from the left, so an equal rank on the right needs parentheses and on the
    // left does not: 1-(2-3) keeps its pair, (1-2)-3 prints as 1-2-3. The same holds for powers.
    bool right_paren = precedence(right) <= p;
    // Without parentheses the right operand could merge with the colon into one reference: a range
    // operator between A1 and B1 prints as A1:(B1), because A1:B1 is the text of a single area.
    if (binary.op == BinaryOp::Range) {
      const ExprKind k = right.kind();
      right_paren = right_paren || k == ExprKind::Number || k == ExprKind::Reference ||
                    k == ExprKind::Name || k == ExprKind::QualifiedName ||
                    is_unary(right, UnaryOp::Spill);
    }
    // The offsets of the left operand are kept as positions, not pointers, because later appends
    // may move the buffer. The checks below expect both operands to have printed at least one
    // byte.
    const std::size_t left_start = out_.size();
    const bool left_paren = precedence(*binary.left) < p;
    print_operand(*binary.left, left_paren);
    const std::size_t left_end = out_.size();
    out_.append(binary_text(binary.op));
    print_operand(right, right_paren);
    // After a space only a number, a name, a reference or "(" reads as the intersection's right
    // side: a range that starts with a text, an array or an error literal ("s":TRUE) goes in
    // parentheses.
    if (binary.op == BinaryOp::Intersect && !right_paren && !starts_operand(out_[left_end + 1])) {
      out_.insert(left_end + 1, 1, '(');
      out_.push_back(')');
    }
    // "A1 (B1,C1)" would read as a call of A1, so such a left side goes in parentheses too; in
    // R1C1 text a reference ending in "]" turns into letters or digits when read.
    const char left_last = out_[left_end - 1];
    // This runs after the step above, so a parenthesis just added on the right counts too: A1 with
    // "s":TRUE ends up as (A1) ("s":TRUE).
    if (binary.op == BinaryOp::Intersect && !left_paren && out_[left_end + 1] == '(' &&
        (is_word_byte(left_last) || (r1c1_ && left_last == ']'))) {
      // The closing parenthesis goes in first; inserting at left_start before it would shift
      // left_end by one.
      out_.insert(left_end, 1, ')');
      out_.insert(left_start, 1, '(');
    }
  }

  std::string& out_;
  bool r1c1_;
  std::uint32_t base_row_;
  std::uint32_t base_col_;
  bool moving_ = false;
  bool left_grid_ = false;
  std::int64_t row_offset_ = 0;
  std::int64_t col_offset_ = 0;
};

}  // namespace

// Judged by the form of the node, not by evaluation: every call counts, whatever it would return.
bool is_reference_valued(const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::Reference:
    case ExprKind::Name:
    case ExprKind::QualifiedName:
    case ExprKind::StructuredRef:
    case ExprKind::Call:
      return true;
    case ExprKind::Unary:
      return std::get<Expr::Unary>(expr.node).op == UnaryOp::Spill;
    case ExprKind::Binary:
      // Relies on the enum order, in which the range, intersection and union operators come after
      // the comparisons.
      return std::get<Expr::Binary>(expr.node).op > BinaryOp::Ge;
    case ExprKind::Error:
      // A deleted reference prints as #REF! where a reference stood, and must read back.
      return std::get<Expr::Error>(expr.node).kind == ErrorKind::Ref;
    default:
      return false;
  }
}

void append_formula_text(std::string& out, const Expr& expr) {
  Printer(out, false, 0, 0).print(expr);
}

// On false the text has been appended all the same and must be discarded by the caller: it may
// hold a sheet prefix before #REF!, and it does not stand for the moved tree.
bool append_moved_formula_text(std::string& out, const Expr& expr, std::int64_t row_offset,
                               std::int64_t col_offset) {
  Printer printer(out, false, 0, 0);
  printer.move_by(row_offset, col_offset);
  printer.print(expr);
  return !printer.left_grid();
}

std::string formula_to_text(const Expr& expr) {
  std::string out;
  append_formula_text(out, expr);
  return out;
}

std::string formula_to_r1c1_text(const Expr& expr, std::uint32_t base_row, std::uint32_t base_col) {
  std::string out;
  Printer(out, true, base_row, base_col).print(expr);
  return out;
}

// Base 26 without a zero digit, hence the n - 1 in both steps. Column 27 gives n = 28: 27 % 26 = 1
// writes B, then n = 1 writes A in front, which makes AB. Letters are filled from the back of the
// buffer, and a 32-bit column needs at most seven.
void append_column_letters(std::string& out, std::uint32_t col) {
  char buf[8];
  char* p = buf + sizeof buf;
  std::uint64_t n = std::uint64_t{col} + 1;
  while (n > 0) {
    *--p = static_cast<char>('A' + (n - 1) % 26);
    n = (n - 1) / 26;
  }
  out.append(p, buf + sizeof buf);
}

std::string column_letters(std::uint32_t col) {
  std::string out;
  append_column_letters(out, col);
  return out;
}

std::string cell_ref_text(const CellAddress& cell) {
  std::string out;
  append_cell_a1(out, cell);
  return out;
}

std::string range_text(const RangeKind& range) {
  std::string out;
  append_range_a1(out, range);
  return out;
}

std::string structured_ref_text(const StructuredRef& ref) {
  std::string out;
  append_structured_ref(out, ref);
  return out;
}

std::string escape_table_column(std::string_view column) {
  std::string out;
  append_escaped_column(out, column);
  return out;
}

void append_sheet_prefix(std::string& out, std::string_view sheet,
                         const std::optional<std::string>& last_sheet) {
  // One pair of quotes encloses both names of a sheet range, so either name needing them quotes
  // the whole: 'My First:Last'!. Inside quotes an apostrophe is doubled.
  const bool quoted = sheet_needs_quotes(sheet) || (last_sheet && sheet_needs_quotes(*last_sheet));
  const auto append_name = [&](std::string_view name) {
    for (char c : name) {
      if (quoted && c == '\'') out.push_back('\'');
      out.push_back(c);
    }
  };
  if (quoted) out.push_back('\'');
  append_name(sheet);
  if (last_sheet) {
    out.push_back(':');
    append_name(*last_sheet);
  }
  if (quoted) out.push_back('\'');
  out.push_back('!');
}

// The whole text must be one address in either letter case, with optional $ marks: b$3 gives
// column 1, row 2 with the row absolute. Trailing characters fail in parse_row_number, and a text
// without letters or without a row gives none.
std::optional<CellAddress> parse_cell_address(std::string_view text) {
  CellAddress cell;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') {
    cell.col_absolute = true;
    ++i;
  }
  std::uint64_t col = 0;
  const std::size_t letters_start = i;
  while (i < text.size() && platform::ascii::is_letter(text[i])) {
    col = col * 26 + static_cast<std::uint64_t>(platform::ascii::to_upper(text[i]) - 'A' + 1);
    // Tested after every letter, so a long run of letters stops early and cannot overflow the sum.
    if (col > std::uint64_t{kLastCol} + 1) return std::nullopt;
    ++i;
  }
  if (i == letters_start) return std::nullopt;
  if (i < text.size() && text[i] == '$') {
    cell.row_absolute = true;
    ++i;
  }
  const auto row = parse_row_number(text.substr(i));
  if (!row) return std::nullopt;
  // At least one letter was read, so col is 1 or more and the subtraction cannot wrap.
  cell.col = static_cast<std::uint32_t>(col - 1);
  cell.row = *row;
  return cell;
}

// Takes a one-based number and answers the zero-based row: 12 gives 11. Leading zeros are
// accepted, while 0 and numbers beyond the last row give none.
std::optional<std::uint32_t> parse_row_number(std::string_view text) {
  if (!chars::all_digits(text)) return std::nullopt;
  std::uint64_t row = 0;
  for (char c : text) {
    row = row * 10 + static_cast<std::uint64_t>(c - '0');
    if (row > std::uint64_t{kLastRow} + 1) return std::nullopt;
  }
  if (row == 0) return std::nullopt;
  return static_cast<std::uint32_t>(row - 1);
}

// Matches R, R5, RC, R1C and R1C1 in any letter case, whatever the size of the numbers. Text that
// starts with C does not match, and the bracketed relative form is not recognised.
bool looks_like_r1c1(std::string_view text) {
  std::size_t i = 0;
  if (i >= text.size() || platform::ascii::to_upper(text[i]) != 'R') return false;
  ++i;
  while (i < text.size() && platform::ascii::is_digit(text[i]))
    ++i;
  if (i == text.size()) return true;
  if (platform::ascii::to_upper(text[i]) != 'C') return false;
  ++i;
  while (i < text.size() && platform::ascii::is_digit(text[i]))
    ++i;
  return i == text.size();
}

// Quotes are the careful choice: any character outside ASCII letters, digits, "." and "_" asks for
// them, as does an empty name or a digit in front.
bool sheet_needs_quotes(std::string_view sheet) {
  if (sheet.empty()) return true;
  if (!platform::ascii::is_letter(sheet.front()) && sheet.front() != '_') return true;
  for (char c : sheet) {
    if (!platform::ascii::is_letter(c) && !platform::ascii::is_digit(c) && c != '.' && c != '_')
      return true;
  }
  std::size_t letters = 0;
  while (letters < sheet.size() && platform::ascii::is_letter(sheet[letters]))
    ++letters;
  // One to three letters followed by digits look like a cell, so AB12 is quoted even when the
  // address would lie off the grid. Sheet1 has five letters and stays bare.
  if (letters >= 1 && letters <= 3 && chars::all_digits(sheet.substr(letters))) return true;
  return looks_like_r1c1(sheet);
}

bool is_valid_name(std::string_view text) {
  if (text.empty()) return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    // ASCII bytes skip the UTF-8 decoder, as each is a whole character by itself.
    const auto step = static_cast<unsigned char>(text[i]) < 0x80
                          ? platform::Utf8Step{static_cast<unsigned char>(text[i]), 1}
                          : platform::next_scalar(text, i);
    const char32_t c = step.scalar;
    const bool letter =
        c < 0x80 ? platform::ascii::is_letter(static_cast<char>(c)) : platform::is_alphabetic(c);
    if (i == 0) {
      if (!letter && c != '_' && c != '\\') return false;
    } else {
      const bool digit =
          c < 0x80 ? platform::ascii::is_digit(static_cast<char>(c)) : platform::is_numeric(c);
      if (!letter && !digit && c != '.' && c != '?' && c != '\\' && c != '_') return false;
    }
    // The limit counts characters, not bytes, so a name in a non-Latin script may take more than
    // 255 bytes.
    if (++count > 255) return false;
    i += step.length;
  }
  if (platform::ascii::iequals(text, "TRUE") || platform::ascii::iequals(text, "FALSE"))
    return false;
  if (platform::ascii::iequals(text, "C") || platform::ascii::iequals(text, "R")) return false;
  if (looks_like_r1c1(text)) return false;
  // looks_like_r1c1 misses texts that start with C, and parse_cell_address lets through a row
  // number beyond the grid, so a C followed by digits is refused here.
  if ((text.front() == 'C' || text.front() == 'c') && chars::all_digits(text.substr(1)))
    return false;
  // Text shaped like a cell but outside the grid is no address and remains a valid name.
  return !parse_cell_address(text).has_value();
}

// Removes one prefix in any letter case and answers a view into the caller's text, so that text
// must stay alive. A name that is just the prefix becomes empty.
std::string_view strip_xlpm_prefix(std::string_view name) {
  constexpr std::string_view kPrefix = "_xlpm.";
  if (name.size() >= kPrefix.size() &&
      platform::ascii::iequals(name.substr(0, kPrefix.size()), kPrefix)) {
    name.remove_prefix(kPrefix.size());
  }
  return name;
}

// Appends in text order, left operand before right, and keeps duplicates. The list is not cleared,
// so one vector can gather several trees.
void collect_references(const Expr& expr, std::vector<const RangeRef*>& out) {
  switch (expr.kind()) {
    case ExprKind::Reference:
      out.push_back(&std::get<RangeRef>(expr.node));
      return;
    case ExprKind::Array:
      for (const auto& row : std::get<Expr::Array>(expr.node).rows) {
        for (const Expr& element : row)
          collect_references(element, out);
      }
      return;
    case ExprKind::Call:
      for (const Expr& arg : std::get<Expr::Call>(expr.node).args)
        collect_references(arg, out);
      return;
    case ExprKind::Unary:
      collect_references(*std::get<Expr::Unary>(expr.node).operand, out);
      return;
    case ExprKind::Binary: {
      const auto& binary = std::get<Expr::Binary>(expr.node);
      collect_references(*binary.left, out);
      collect_references(*binary.right, out);
      return;
    }
    default:
      return;
  }
}

namespace {

// 31 characters of up to 4 bytes each, a quote written twice, for sheet names; 255 characters
// for defined and table names.
constexpr std::size_t kMaxSheetNameBytes = 31 * 4;
constexpr std::size_t kMaxNameBytes = 255 * 4;
// 'Sheet'! and 'First:Last'! with the names at their longest. Rewrites rename the sheets of a
// prefix but never give a reference a prefix, nor a second sheet.
constexpr std::size_t kMaxSheetPrefixBytes = kMaxSheetNameBytes + 3;
// The four extra bytes are two quotes, the colon and the "!". Four bytes a character also cover
// doubled apostrophes: 31 of them take 62 bytes, against 124 allowed.
constexpr std::size_t kMax3dPrefixBytes = 2 * kMaxSheetNameBytes + 4;
// An area with both ends absolute is the longest form, 25 bytes; cells, whole columns and whole
// rows all print shorter.
constexpr std::size_t kMaxRangeBytes = std::string_view("$XFD$1048576:$XFD$1048576").size();

// What the tree's printed text lacks of its longest form.
std::size_t growth_room(const Expr& expr) {
  // A text already at or past the limit has no room left; the test keeps the unsigned subtraction
  // from wrapping.
  const auto room = [](std::size_t now, std::size_t most) { return now < most ? most - now : 0; };
  switch (expr.kind()) {
    case ExprKind::Reference: {
      const auto& ref = std::get<RangeRef>(expr.node);
      std::string printed;
      if (ref.sheet) append_sheet_prefix(printed, *ref.sheet, ref.last_sheet);
      append_range_a1(printed, ref.range);
      // A reference to A1 without a sheet has 25 - 2 = 23 bytes of room. Sheet1!A1 may also see
      // its sheet renamed: 127 + 25 - 9 = 143.
      const std::size_t prefix = !ref.sheet       ? 0
                                 : ref.last_sheet ? kMax3dPrefixBytes
                                                  : kMaxSheetPrefixBytes;
      return room(printed.size(), prefix + kMaxRangeBytes);
    }
    case ExprKind::Name:
      return room(std::get<Expr::Name>(expr.node).name.size(), kMaxNameBytes);
    case ExprKind::QualifiedName: {
      const auto& qualified = std::get<Expr::QualifiedName>(expr.node);
      std::string printed;
      append_sheet_prefix(printed, qualified.sheet, std::nullopt);
      return room(printed.size() + qualified.name.size(), kMaxSheetPrefixBytes + kMaxNameBytes);
    }
    case ExprKind::StructuredRef: {
      // The table name alone is given room to grow; items and column names count at their present
      // length.
      const auto& table = std::get<Box<StructuredRef>>(expr.node)->table;
      return table ? room(table->size(), kMaxNameBytes) : 0;
    }
    case ExprKind::Array: {
      std::size_t total = 0;
      for (const auto& row : std::get<Expr::Array>(expr.node).rows) {
        for (const Expr& element : row)
          total += growth_room(element);
      }
      return total;
    }
    case ExprKind::Call: {
      std::size_t total = 0;
      for (const Expr& arg : std::get<Expr::Call>(expr.node).args)
        total += growth_room(arg);
      return total;
    }
    case ExprKind::Unary:
      return growth_room(*std::get<Expr::Unary>(expr.node).operand);
    case ExprKind::Binary: {
      const auto& binary = std::get<Expr::Binary>(expr.node);
      return growth_room(*binary.left) + growth_room(*binary.right);
    }
    // Literals, errors and left-out arguments do not grow.
    default:
      return 0;
  }
}

}  // namespace

// Present length plus room, in bytes and without the leading "=": A1+1 gives 4 + 23 = 27. It
// prints the whole tree once to measure it, so it costs as much as a print.
std::size_t printed_length_bound(const Expr& expr) {
  return formula_to_text(expr).size() + growth_room(expr);
}

// The pointers lead into expr, so the tree must outlive the list and stay unchanged while it is
// used; a temporary tree would leave them dangling.
std::vector<const RangeRef*> formula_references(const Expr& expr) {
  std::vector<const RangeRef*> out;
  collect_references(expr, out);
  return out;
}

}  // namespace norva::formula
