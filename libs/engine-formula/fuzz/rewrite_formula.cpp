// Whatever formula the engine accepts still reads back as a formula after rewrites: the first
// byte picks inserted or deleted rows or columns and sheet renames, the rest is the cell input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "norva/engine_formula/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace norva::formula;
  if (size == 0) return 0;
  const std::uint8_t plan = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Engine engine;  // starts with Sheet1
  if (!engine.add_sheet("S")) std::abort();
  // A1 stays in place: lines are inserted and deleted below and to the right of it.
  const CellRef cell{0, 0, 0};
  if (!engine.set_cell_from_text(cell, text)) return 0;
  std::string long_name;
  for (int i = 0; i < 15; ++i)
    long_name.append("x'");
  long_name.push_back('x');
  for (int step = 0; step < 4; ++step) {
    const std::uint32_t at = 1 + ((plan >> (2 * step)) & 3u);
    switch ((plan + step) % 5) {
      case 0:
        (void)engine.insert_rows(0, at, 1'048'000);
        break;
      case 1:
        (void)engine.delete_rows(0, at, 3);
        break;
      case 2:
        (void)engine.insert_cols(0, at, 16'000);
        break;
      case 3:
        (void)engine.delete_cols(0, at, 2);
        break;
      default:
        (void)engine.rename_sheet(1, step % 2 ? std::string_view(long_name) : "S");
        break;
    }
  }
  const CellView view = engine.cell_entry(cell);
  if (view.kind != CellView::Kind::Formula) return 0;
  const auto again = parse_cell_content(*view.text, CellTextSource::Printed);
  if (!again || !again->as_formula()) std::abort();
  return 0;
}
