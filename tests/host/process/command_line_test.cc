/*
 * Checks how a command line is read by calling answerCommandLine() in the test's own process, with
 * streams in memory in place of the real ones. answer() builds the argument array, makes the call
 * and gathers the status, the parsed fields and both outputs, which the tests then compare with
 * tables of cases. No status means a run: the parsed fields count and nothing is written. Status 0
 * comes with text on standard output, status 2 with a message on standard error. The cases share
 * one process, so each call must start reading afresh, even after one that stopped halfway through
 * its arguments.
 */
#include "host/process/command_line.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pagitor {
namespace {

// A stream in memory and what was written to it.
class Captured {
 public:
  // The stream keeps the addresses of buffer_ and size_ and updates both as it is flushed or
  // closed, so the object must stay where it was built.
  Captured() : stream_(open_memstream(&buffer_, &size_)) {}
  ~Captured() {
    // Closing comes first because it can still write to the buffer and update the pointer; the
    // buffer is the caller's to free afterwards.
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  // A copy would close the same stream and free the same buffer a second time.
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::FILE* stream() const { return stream_; }
  std::string text() {
    // buffer_ and size_ are up to date only after a flush, and the buffer may have moved as it
    // grew.
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  // Both stand before stream_ because members are initialised in order of declaration: after it,
  // their initialisers would overwrite what open_memstream() had stored.
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

// Runs |arguments| after the program's name: the status, the command line
// read, and what went to standard output and error.
struct Answer {
  std::optional<int> status;
  CommandLine parsed;
  std::string out;
  std::string err;
};

Answer answer(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"pagitor"};
  // The pointers borrow from |arguments|, which outlives the call.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  Captured out, err;
  Answer result;
  // The count leaves out the closing null: for {"-P", "x"} argv holds four pointers and the count
  // passed is 3.
  result.status = answerCommandLine(static_cast<int>(argv.size() - 1), argv.data(), result.parsed,
                                    out.stream(), err.stream());
  result.out = out.text();
  result.err = err.text();
  return result;
}

// A command line that runs the program, and what it asks for.
struct RunCase {
  std::vector<std::string> arguments;
  std::vector<std::string> files;
  std::optional<std::string> printer;
  // The default lets the rows without --xref leave this field out.
  bool crossReference = false;
};

TEST(CommandLine, ReadsTheFilesAndOptionsOfARun) {
  const RunCase cases[] = {
      {{}, {}, std::nullopt},
      {{"liftoff.bas"}, {"liftoff.bas"}, std::nullopt},
      {{"b.bas", "/tmp/a b.bas", "a.bas"}, {"b.bas", "/tmp/a b.bas", "a.bas"}, std::nullopt},
      {{"-P", "out.pdf", "a.bas"}, {"a.bas"}, "out.pdf"},
      {{"-Pout.pdf", "a.bas"}, {"a.bas"}, "out.pdf"},
      {{"--printer=socket://[::1]:9100", "a"}, {"a"}, "socket://[::1]:9100"},
      {{"--printer", "cups:office", "a"}, {"a"}, "cups:office"},
      {{"--pri=x.spool", "a"}, {"a"}, "x.spool"},  // an unambiguous start of a long name
      {{"--printer=", "a"}, {"a"}, ""},            // the empty value: no printer
      {{"-P", "a", "-P", "b"}, {}, "b"},           // the last one wins
      {{"a", "-P", "lp.spool", "b"}, {"a", "b"}, "lp.spool"},
      {{"--xref", "a"}, {"a"}, std::nullopt, true},
      {{"-P", "x", "--xref"}, {}, "x", true},
      {{"--", "-P", "--help", "-"}, {"-P", "--help", "-"}, std::nullopt},
      {{"-", "a"}, {"-", "a"}, std::nullopt},  // a lone dash is a name
      {{"--"}, {}, std::nullopt},
  };
  for (const RunCase& c : cases) {
    const Answer a = answer(c.arguments);
    const std::string line = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(a.status, std::nullopt) << line << ": a run, not an answer";
    EXPECT_EQ(a.parsed.files, c.files) << line;
    EXPECT_EQ(a.parsed.printer, c.printer) << line;
    EXPECT_EQ(a.parsed.crossReference, c.crossReference) << line;
    // Joined, so that one comparison covers both streams.
    EXPECT_EQ(a.out + a.err, "") << line << ": a run writes nothing";
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, helpText()},  {{"-h"}, helpText()},           {{"--he"}, helpText()},
      {{"-hV"}, helpText()},  // the first one answers
      {{"a", "-h"}, helpText()}, {{"--version"}, versionText()}, {{"-V"}, versionText()},
      {{"-Vh"}, versionText()},  {{"--vers"}, versionText()},    {{"-P", "x", "-V"}, versionText()},
  };
  for (const auto& [arguments, text] : cases) {
    const Answer a = answer(arguments);
    const std::string line = ::testing::PrintToString(arguments);
    EXPECT_EQ(a.status, 0) << line;
    EXPECT_EQ(a.out, text) << line;
    EXPECT_EQ(a.err, "") << line;
  }
}

TEST(CommandLine, AWrongOneSaysWhatIsWrongAndHowToAsk) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, ""},  // help answers before the wrong letter is read
      {{"-Vx"}, ""},
      {{"-xh"}, "invalid option -- 'x'"},
      {{"a", "-P"}, "option requires an argument -- 'P'"},
      {{"--printer"}, "option '--printer' requires an argument"},
      {{"--bogus", "a"}, "unrecognized option '--bogus'"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--xref=1"}, "option '--xref' doesn't allow an argument"},
      {{"--\x1b[2J"}, "unrecognized option '--?[2J'"},  // stays on its line
      {{"-\t"}, "invalid option -- '?'"},
  };
  for (const auto& [arguments, what] : cases) {
    const Answer a = answer(arguments);
    const std::string line = ::testing::PrintToString(arguments);
    // An empty text marks a row that is answered with status 0 instead of an error: in "-hx" the h
    // is answered before the x is looked at, while "-xh" fails on the x.
    if (what.empty()) {
      EXPECT_EQ(a.status, 0) << line;
      continue;
    }
    EXPECT_EQ(a.status, 2) << line;
    EXPECT_EQ(a.out, "") << line;
    // The whole message is compared, so the escape byte in "--\x1b[2J" must come out as a question
    // mark and the usage lines must follow in this exact form.
    EXPECT_EQ(a.err, "pagitor: " + what +
                         "\nUsage: pagitor [OPTION]... [FILE]...\n"
                         "Try 'pagitor --help' for more information.\n")
        << line;
  }
}

TEST(CommandLine, TheVersionIsTheProjectsOwn) { EXPECT_EQ(versionText(), "pagitor 1.0\n"); }

}  // namespace
}  // namespace pagitor
