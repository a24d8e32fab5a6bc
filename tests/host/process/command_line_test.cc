#include "host/process/command_line.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <string>

namespace pagitor {
namespace {

// A stream in memory and what was written to it.
class Captured {
 public:
  Captured() : stream_(open_memstream(&buffer_, &size_)) {}
  ~Captured() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::FILE* stream() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

TEST(CommandLine, NoArgumentIsARunAndWritesNothing) {
  Captured out, err;
  const char* argv[] = {"pagitor", nullptr};
  EXPECT_EQ(answerCommandLine(1, argv, out.stream(), err.stream()), std::nullopt);
  EXPECT_EQ(answerCommandLine(0, argv + 1, out.stream(), err.stream()), std::nullopt);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  for (const char* argument : {"--help", "--version"}) {
    Captured out, err;
    const char* argv[] = {"pagitor", argument, nullptr};
    EXPECT_EQ(answerCommandLine(2, argv, out.stream(), err.stream()), 0);
    EXPECT_EQ(out.text(), std::string(argument) == "--help" ? helpText() : versionText());
    EXPECT_EQ(err.text(), "");
  }
}

TEST(CommandLine, TheVersionIsTheProjectsOwn) { EXPECT_EQ(versionText(), "pagitor 1.0\n"); }

}  // namespace
}  // namespace pagitor
