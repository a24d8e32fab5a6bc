// Writes the text form of the tokenised BASIC program on standard input to
// standard output, as the file layer hands it out, for tokenised_bench.sh.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

#include "errors/error_code.h"
#include "input/tokenised_program.h"
#include "platform/file_system.h"

namespace {

class Bytes : public pagitor::HostFile {
 public:
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t readRecord(std::uint32_t index, std::uint8_t* buffer) override {
    const std::size_t start = std::size_t{index} * 128;
    if (start >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(128, bytes_.size() - start);
    bytes_.copy(reinterpret_cast<char*>(buffer), n, start);
    return n;
  }

 private:
  std::string bytes_;
};

}  // namespace

int main() {
  Bytes file(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  pagitor::TokenisedProgram program(file);
  try {
    for (;;) {
      const std::span<const std::uint8_t> text = program.nextText();
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (text.back() == 0x1a) return 0;
    }
  } catch (const pagitor::Error& error) {
    std::fprintf(stderr, "tokenised_text: error %d\n", error.code());
    return 1;
  }
}
