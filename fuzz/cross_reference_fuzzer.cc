// Reads arbitrary bytes as a listed program for its cross-reference: the
// rows fit the paper, have no blanks at their ends and are the same
// whatever pieces the listing hands over.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "listing/cross_reference.h"
#include "machine.h"
#include "support/fake_host.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The rows of |program| handed over in pieces of |piece| bytes.
std::vector<std::string> rowsOf(std::string_view program, std::size_t piece) {
  pagitor::testing::FakeHost host;
  pagitor::Machine machine(host.host());
  pagitor::CrossReference x(machine.printerChannel, machine.header, machine.state);
  for (std::size_t at = 0; at < program.size(); at += piece) x.take(program.substr(at, piece));
  std::vector<std::string> rows;
  x.rows([&](std::string_view row) { rows.emplace_back(row); });
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const std::string_view program(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> whole = rowsOf(program, program.size() + 1);
  check(whole == rowsOf(program, piece));
  for (const std::string& row : whole) {
    check(row.size() <= pagitor::CrossReference::kRowWidth);
    check(row.empty() || row.back() != ' ');
  }
  check(!whole.empty() && whole.front().starts_with("LINE REFERENCES"));
  return 0;
}
