// The cross-reference against what the interpreter stored. In a tokenised
// program the interpreter kept every line number it recognised as a
// line-number item (0E and 16 bits) and every keyword as a token, so the
// bytes, read here apart from the program's decoder, tell which lines
// refer to which and which words are names. The real binary lists each
// program with --xref to a spool file; its LINE REFERENCES and VARIABLES
// must hold the same pairs, but for the numbers its rules leave out on
// purpose and the words whose listed text cannot carry what was stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/basic_keywords.h"
#include "e2e/plain_run.h"
#include "support/corpus.h"
#include "support/header_moment.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

namespace fs = std::filesystem;

using Pair = std::pair<std::uint32_t, std::string>;  // a line and a number or a name

// The tokens the reader below tells apart.
namespace token {
constexpr std::uint16_t kData = 0x84, kGoto = 0x89, kGosub = 0x8D, kRem = 0x8F, kPrint = 0x91,
                        kOn = 0x95, kDef = 0x97, kOption = 0xB8, kOpen = 0xBA, kField = 0xFE82,
                        kName = 0xFE84, kChain = 0xFE8C, kElse = 0xA1, kError = 0xA7,
                        kResume = 0xA8, kKey = 0xC9, kThen = 0xCD, kFn = 0xD1, kCom = 0xFE90,
                        kPlay = 0xFE93, kTimer = 0xFE94, kPen = 0xFFA0, kStrig = 0xFFA2;
}  // namespace token

constexpr std::uint8_t kEquals = 0xE7;  // the token of =

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNameByte(std::uint8_t c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '.'; }
bool isTypeMark(std::uint8_t c) { return c == '$' || c == '%' || c == '!' || c == '#'; }
std::string upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  return text;
}

// What the interpreter stored, as the cross-reference's rules count it.
struct Stored {
  long lines = 0;
  std::set<Pair> references;         // line, number referred to
  std::map<Pair, std::string> left;  // line, number: the rule that leaves it out
  std::set<std::uint32_t> computed;  // lines with a jump to no line number
  std::set<Pair> names;              // line, name as listed ("A$(", "FNF")
  std::set<Pair> runTogether;        // line, a keyword and a name listed as one word
};

// Reads the records of a tokenised program: link, number, the line's
// items up to its 00. Bytes in quotes, after REM (and ', stored as
// ":REM'") and after DATA up to a colon outside quotes are text; an
// item's bytes after its lead byte are data.
class StoredReader {
 public:
  explicit StoredReader(std::string_view bytes) : bytes_(bytes) {}

  /// What the program holds; a fault of its bytes in |fault|.
  Stored read(std::string& fault) {
    if (byte(0) != 0xFF) fault = "not a tokenised program";
    for (at_ = 1; fault.empty() && (byte(at_) | byte(at_ + 1)) != 0;) {
      line_ = static_cast<std::uint32_t>(byte(at_ + 2) | byte(at_ + 3) << 8);
      at_ += 4;
      ++stored_.lines;
      if (!readLine()) fault = "line " + std::to_string(line_) + " runs past the end";
    }
    return std::move(stored_);
  }

 private:
  std::uint8_t byte(std::size_t at) const {
    return at < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at]) : 0;
  }
  std::size_t skipBlanks(std::size_t at) const {
    while (byte(at) == ' ' || byte(at) == '\t') ++at;
    return at;
  }
  // How many bytes the item at |at| takes; 0 for a byte that stands for itself.
  std::size_t itemLength(std::size_t at) const {
    const std::uint8_t b = byte(at);
    if (b == 0x0B || b == 0x0C || b == 0x0D || b == 0x0E || b == 0x1C) return 3;
    if (b == 0x0F) return 2;
    if (b >= 0x11 && b <= 0x1A) return 1;
    if (b == 0x1D) return 5;
    if (b == 0x1F) return 9;
    if (isTokenPrefix(b)) return 2;
    if (b >= 0x80) return 1;
    return 0;
  }
  std::uint16_t tokenAt(std::size_t at) const {
    const std::uint8_t b = byte(at);
    if (isTokenPrefix(b)) return static_cast<std::uint16_t>(b << 8 | byte(at + 1));
    return b >= 0x80 ? b : 0;
  }

  // Whether the GOTO or GOSUB that ends before |at| is followed by line
  // numbers alone (a list of them in an ON statement) up to the
  // statement's end, a remark or ELSE (both stored after a colon).
  bool jumpsToNumbersOnly(std::size_t at) const {
    for (;;) {
      at = skipBlanks(at);
      if (byte(at) != 0x0E) return false;
      at = skipBlanks(at + 3);
      if (inOn_ && byte(at) == ',') {
        ++at;
        continue;
      }
      return byte(at) == 0 || byte(at) == ':' || byte(at) == token::kRem;
    }
  }

  // Reads a line's items; false where the bytes end before its 00.
  bool readLine() {
    inOn_ = onEvent_ = computed_ = false;
    statementStart_ = true;
    std::uint16_t last = 0;   // the last item's token, blanks apart (0: no token)
    std::uint16_t glued = 0;  // ... where no blank came after it
    bool afterFn = false;     // FN stands before the next name
    while (at_ < bytes_.size()) {
      const std::uint8_t b = byte(at_);
      if (b == 0) {
        ++at_;
        return true;
      }
      if (b == ' ' || b == '\t') {
        ++at_;
        glued = 0;
        continue;
      }
      const bool startsStatement = std::exchange(statementStart_, false);
      if (startsStatement) statement_ = tokenAt(at_);
      ++inStatement_;
      if (startsStatement) inStatement_ = 1;
      if (isLetter(b)) {
        readName(glued, afterFn, startsPrint_);
      } else if (b == '"') {
        skipQuoted();
      } else if (b == 0x0E) {
        number(static_cast<std::uint32_t>(byte(at_ + 1) | byte(at_ + 2) << 8), last);
        at_ += 3;
      } else {
        const std::size_t length = itemLength(at_);
        const std::uint16_t t = tokenAt(at_);
        at_ += length == 0 ? 1 : length;
        if (b == ':') {
          inOn_ = onEvent_ = computed_ = false;
          statementStart_ = true;
        }
        startsPrint_ = t == token::kPrint && startsStatement;
        afterFn = t == token::kFn;
        last = glued = t;
        keyword(t);
        continue;
      }
      startsPrint_ = afterFn = false;
      last = glued = 0;
    }
    return false;
  }

  void skipQuoted() {
    for (++at_; byte(at_) != 0 && byte(at_) != '"';) ++at_;
    if (byte(at_) == '"') ++at_;
  }

  void keyword(std::uint16_t t) {
    const std::uint16_t after = std::exchange(previous_, t);
    if (t == 0) return;
    if (after == token::kOn) {
      onEvent_ = t == token::kError || t == token::kKey || t == token::kTimer || t == token::kCom ||
                 t == token::kPen || t == token::kPlay || t == token::kStrig;
    }
    switch (t) {
      case token::kOn:
        inOn_ = true;
        break;
      case token::kGoto:
      case token::kGosub:
        computed_ = !jumpsToNumbersOnly(at_);
        if (computed_) stored_.computed.insert(line_);
        jump_ = t;
        break;
      case token::kResume:
        jump_ = t;
        break;
      case token::kThen:
      case token::kElse:
        statementStart_ = true;
        break;
      case token::kRem:
        while (byte(at_) != 0) ++at_;  // the remark's text, to the line's end
        break;
      case token::kData:
        for (bool quoted = false; byte(at_) != 0 && (quoted || byte(at_) != ':'); ++at_) {
          if (byte(at_) == '"') quoted = !quoted;
        }
        break;
      default:
        break;
    }
  }

  // A line-number item; |last| the token right before it, blanks apart.
  void number(std::uint32_t target, std::uint16_t last) {
    const Pair pair{line_, std::to_string(target)};
    if (computed_) {
      stored_.left[pair] = "a GOTO or GOSUB followed by more than line numbers is a computed jump";
    } else if (target == 0 && onEvent_ && (jump_ == token::kGoto || jump_ == token::kGosub)) {
      stored_.left[pair] = "GOTO or GOSUB 0 after ON ERROR or an event turns the trap off";
    } else if (target == 0 && last == token::kResume) {
      stored_.left[pair] = "RESUME 0 resumes at the failed statement";
    } else {
      stored_.references.insert(pair);
    }
  }

  // A name stored as plain letters, digits and full stops, with its type
  // mark; listed after FN as the function's, with "(" before an array's
  // index. Glued to a keyword before it (no blank between), its listed
  // text is one word, which a typed line reads as one name: so the
  // cross-reference lists it, but for FN and, where a statement begins
  // and assigns nothing, PRINT (how the interpreter lists ? before a name).
  void readName(std::uint16_t glued, bool afterFn, bool afterStatementPrint) {
    const std::size_t start = at_;
    while (isNameByte(byte(at_))) ++at_;
    if (isTypeMark(byte(at_))) ++at_;
    std::string name = upper(std::string(bytes_.substr(start, at_ - start)));
    // Words the statement reads in place (its manual's syntax), stored as
    // letters: DEF SEG, OPTION BASE, OPEN ... FOR OUTPUT AS, NAME ... AS,
    // FIELD ... AS, CHAIN ..., ALL.
    const bool second = inStatement_ == 2;
    if ((statement_ == token::kDef && second && name == "SEG") ||
        (statement_ == token::kOption && second && name == "BASE") ||
        (statement_ == token::kOpen && (name == "OUTPUT" || name == "APPEND" || name == "RANDOM" ||
                                        name == "AS" || name == "ACCESS" || name == "SHARED")) ||
        ((statement_ == token::kName || statement_ == token::kField) && name == "AS") ||
        (statement_ == token::kChain && name == "ALL")) {
      return;
    }
    const std::string_view before = basicKeywordOf(glued);
    const bool assigned = byte(skipBlanks(at_)) == kEquals;
    if (!before.empty() && isLetter(static_cast<std::uint8_t>(before.back())) &&
        glued != token::kFn && !(glued == token::kPrint && afterStatementPrint && !assigned)) {
      stored_.runTogether.insert({line_, std::string(before) + " and " + name});
      name = std::string(before) + name;
    }
    if (afterFn) {
      name = "FN" + name;
    } else if (const std::uint8_t next = byte(skipBlanks(at_)); next == '(' || next == '[') {
      name += '(';
    }
    stored_.names.insert({line_, name});
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::uint32_t line_ = 0;
  Stored stored_;
  bool inOn_ = false;            // in an ON statement: GOTO and GOSUB take a list
  bool onEvent_ = false;         // ... of ERROR or an event
  bool computed_ = false;        // after a GOTO or GOSUB to more than line numbers
  bool statementStart_ = true;   // the next item begins a statement
  std::uint16_t previous_ = 0;   // the token before the last
  std::uint16_t jump_ = 0;       // the last GOTO, GOSUB or RESUME
  bool startsPrint_ = false;     // the last item was PRINT where a statement begins
  std::uint16_t statement_ = 0;  // the token that begins the statement (0: none)
  int inStatement_ = 0;          // the items of the statement so far, blanks apart
};

// --- The appendix the binary printed ---

struct Printed {
  long lines = -1;            // "N LINES: ..."
  std::set<Pair> references;  // line, number referred to
  std::set<std::uint32_t> computed;
  std::set<Pair> names;
};

constexpr std::string_view kReferencesHeading = "LINE REFERENCES   (",
                           kComputedHeading = "COMPUTED JUMPS   (",
                           kVariablesHeading = "VARIABLES   (";

// The appendix's rows in the spool file |printed|, without the page
// headers, their empty lines and the form feeds.
std::vector<std::string> appendixRows(const std::string& printed) {
  static const std::regex kHeader{"^" + std::string(kMomentPattern) + " .*PAGE +[0-9]+ $"};
  std::vector<std::string> rows;
  bool afterHeader = false;
  const std::size_t start = printed.rfind(std::string(kReferencesHeading));
  std::istringstream in(printed.substr(std::min(start, printed.size())));
  for (std::string row; std::getline(in, row);) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.ends_with('\f')) row.pop_back();  // a page's last row
    const bool header = std::regex_match(row, kHeader);
    if (!header && !(afterHeader && row.empty()) && !row.empty()) rows.push_back(row);
    afterHeader = header;
  }
  return rows;
}

Printed printedOf(const std::string& spool) {
  Printed p;
  enum { kNone, kReferences, kComputed, kVariables } section = kNone;
  std::string key;
  for (const std::string& row : appendixRows(spool)) {
    if (row.starts_with(kReferencesHeading)) {
      section = kReferences;
    } else if (row.starts_with(kComputedHeading)) {
      section = kComputed;
    } else if (row.starts_with(kVariablesHeading)) {
      section = kVariables;
    } else if (std::smatch count; std::regex_match(row, count, std::regex("([0-9]+) LINES?: .*"))) {
      p.lines = std::stol(count[1]);
    } else if (std::regex_match(row, std::regex("[0-9]+ (NUMBERS?|VARIABLES?)[ ,].*"))) {
    } else if (section == kComputed) {
      p.computed.insert(static_cast<std::uint32_t>(std::stoul(row)));
    } else if (section != kNone) {
      // An entry's first row has its key in the first column; the rows
      // that go on with its lines are indented.
      std::istringstream words(row);
      std::string word;
      const std::size_t keyWidth = section == kReferences ? 5 : 1;
      if (row.find_first_not_of(' ') < keyWidth) {
        words >> key;
        if (key.back() == '*') key.pop_back();
      }
      while (words >> word) {
        if (word == "*") continue;
        const auto line = static_cast<std::uint32_t>(std::stoul(word));
        (section == kReferences ? p.references : p.names).insert({line, key});
      }
    }
  }
  return p;
}

std::string described(const std::set<Pair>& pairs) {
  std::string all;
  for (const auto& [line, what] : pairs) all += "\n  line " + std::to_string(line) + ": " + what;
  return all;
}

std::set<Pair> without(const std::set<Pair>& a, const std::set<Pair>& b) {
  std::set<Pair> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

class CrossReferenceTokens : public ::testing::Test {
 protected:
  // Lists |program| with --xref and compares the appendix with its tokens.
  void check(const fs::path& program) {
    SCOPED_TRACE(program.string());
    const std::string bytes = readFile(program);
    std::string fault;
    const Stored stored = StoredReader(bytes).read(fault);
    ASSERT_EQ(fault, "");
    writeFile(folder_ / "PROG.BAS", bytes);
    fs::remove(folder_ / "xref.spool");
    const Outcome run = runPlain(
        {.folder = folder_.path(), .lpt1 = "xref.spool", .arguments = {"--xref", "PROG.BAS"}}, "");
    ASSERT_EQ(run.status, 0) << run.errors;
    const Printed printed = printedOf(readFile(folder_ / "xref.spool"));
    EXPECT_EQ(printed.lines, stored.lines) << "the lines read apart and by the cross-reference";

    // Line numbers: each stored one referred to, but those the rules leave out.
    std::string leftOut;
    for (const auto& [pair, rule] : stored.left) {
      leftOut += "\n  line " + std::to_string(pair.first) + ": " + pair.second + " (" + rule + ")";
    }
    const std::set<Pair>& referred = printed.references;
    EXPECT_TRUE(referred == stored.references)
        << "stored, not in the cross-reference:" << described(without(stored.references, referred))
        << "\nin the cross-reference, not stored:"
        << described(without(referred, stored.references)) << "\nleft out on purpose:" << leftOut;
    EXPECT_EQ(printed.computed, stored.computed);

    // Names: keywords are none of them, and none stored as letters is missed.
    EXPECT_TRUE(printed.names == stored.names)
        << "stored as a name, not listed:" << described(without(stored.names, printed.names))
        << "\nlisted, not stored as a name:" << described(without(printed.names, stored.names))
        << "\nkeywords and names run together in the listed text:" << described(stored.runTogether);
  }

  TempFolder folder_{"pagitor-xref-tokens"};
};

// The programs of |folder| saved tokenised (first byte FF), by name.
std::vector<fs::path> tokenisedIn(const fs::path& folder) {
  std::vector<fs::path> programs;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    if (file.get() == 0xFF) programs.push_back(entry.path());
  }
  std::sort(programs.begin(), programs.end());
  return programs;
}

TEST_F(CrossReferenceTokens, OfTheTokenisedTestProgramsAgreesWithTheirTokens) {
  const std::vector<fs::path> programs = tokenisedIn(tokenisedPrograms());
  ASSERT_EQ(programs.size(), 10U);
  for (const fs::path& program : programs) check(program);
}

TEST_F(CrossReferenceTokens, OfTheTokenisedCorpusProgramsAgreesWithTheirTokens) {
  PAGITOR_SKIP_WITHOUT_CORPUS();
  const std::vector<fs::path> programs = tokenisedIn(corpusFolder());
  if (programs.empty()) {
    GTEST_SKIP() << "the corpus at " << corpusFolder().string()
                 << " holds no tokenised program (none of its files begins with the byte FF)";
  }
  for (const fs::path& program : programs) check(program);
}

}  // namespace
}  // namespace pagitor::testing
