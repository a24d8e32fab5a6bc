#include "input/file_spec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "errors/error_code.h"
#include "support/code_raised.h"

namespace pagitor {
namespace {

// |text| for a test name: control and high bytes as \xNN, long texts cut.
std::string printable(std::string_view text) {
  std::string out = "\"";
  for (const char c : text.substr(0, 16)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b >= 127 || c == '\\') {
      constexpr char kDigits[] = "0123456789abcdef";
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += c;
    }
  }
  out += "\"";
  if (text.size() > 16) out += " (" + std::to_string(text.size()) + " bytes)";
  return out;
}

struct ParseCase {
  std::string text;
  FileKind kind;
  int drive;
  int unit;
  std::string name;       // 8 bytes
  std::string extension;  // 3 bytes
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << printable(c.text); }

std::string asText(const auto& part) { return std::string(part.begin(), part.end()); }

class ParseFileSpecTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFileSpecTest, GivesKindDriveNameAndExtension) {
  const ParseCase& c = GetParam();
  const FileSpec parsed = parseFileSpec(c.text);
  EXPECT_EQ(parsed.kind, c.kind);
  EXPECT_EQ(parsed.drive, c.drive);
  EXPECT_EQ(parsed.unit, c.unit);
  EXPECT_EQ(asText(parsed.name), c.name);
  EXPECT_EQ(asText(parsed.extension), c.extension);
}

constexpr FileKind kDisk = FileKind::kDisk;
const std::string kBlankName = "        ";
const std::string kBlankExt = "   ";

INSTANTIATE_TEST_SUITE_P(
    Names, ParseFileSpecTest,
    ::testing::Values(
        ParseCase{"prog.bas", kDisk, 0, 0, "prog    ", "bas"},
        ParseCase{"PROG.BAS", kDisk, 0, 0, "PROG    ", "BAS"},
        ParseCase{"PROG.BASE", kDisk, 0, 0, "PROG    ", "BAS"},
        ParseCase{"PROG", kDisk, 0, 0, "PROG    ", kBlankExt},
        ParseCase{"ABCDEFGHIJKL", kDisk, 0, 0, "ABCDEFGH", "IJK"},
        ParseCase{"superstartrek.bas", kDisk, 0, 0, "supersta", "rtr"},
        ParseCase{"ABCDEFGH.BAS", kDisk, 0, 0, "ABCDEFGH", "BAS"},
        ParseCase{"ABCDEFGH..BAS", kDisk, 0, 0, "ABCDEFGH", "BAS"},
        ParseCase{"A.B", kDisk, 0, 0, "A       ", "B  "},
        ParseCase{"ABCDEFG.", kDisk, 0, 0, "ABCDEFG ", kBlankExt},
        ParseCase{"  PROG.BAS", kDisk, 0, 0, "  PROG  ", "BAS"},
        ParseCase{"A B*?/.X\\", kDisk, 0, 0, "A B*?/  ", "X\\ "},
        ParseCase{"\x7f\x80\xff.\xe9", kDisk, 0, 0, "\x7f\x80\xff     ", "\xe9  "},
        ParseCase{"ABCDEFGHIJK\x01", kDisk, 0, 0, "ABCDEFGH", "IJK"},
        ParseCase{"", kDisk, 0, 0, kBlankName, kBlankExt},
        ParseCase{"B:PROG.BAS", kDisk, 2, 0, "PROG    ", "BAS"},
        ParseCase{"b:prog.bas", kDisk, 2, 0, "prog    ", "bas"},
        ParseCase{"A:X", kDisk, 1, 0, "X       ", kBlankExt},
        ParseCase{"c:X", kDisk, 3, 0, "X       ", kBlankExt},
        ParseCase{"Y:X", kDisk, 25, 0, "X       ", kBlankExt},
        ParseCase{"y:X", kDisk, 25, 0, "X       ", kBlankExt},
        ParseCase{"@:X", kDisk, 0, 0, "X       ", kBlankExt},
        ParseCase{"B:", kDisk, 2, 0, kBlankName, kBlankExt},
        ParseCase{"B:C:D", kDisk, 2, 0, "C:D     ", kBlankExt},
        ParseCase{"KYBD", kDisk, 0, 0, "KYBD    ", kBlankExt},
        ParseCase{"kybd:", FileKind::kKeyboard, 0, 0, kBlankName, kBlankExt},
        ParseCase{"KYBD:", FileKind::kKeyboard, 0, 0, kBlankName, kBlankExt},
        ParseCase{"Kybd:PROG.BAS", FileKind::kKeyboard, 0, 0, kBlankName, kBlankExt},
        ParseCase{"SCRN:", FileKind::kScreen, 0, 0, kBlankName, kBlankExt},
        ParseCase{"LPT1:", FileKind::kPrinter, 0, 1, kBlankName, kBlankExt},
        ParseCase{"lpt2:", FileKind::kPrinter, 0, 2, kBlankName, kBlankExt},
        ParseCase{"LPT3:" + std::string(80, 'A'), FileKind::kPrinter, 0, 3, kBlankName, kBlankExt},
        ParseCase{"CAS1:", FileKind::kCassette, 0, 1, kBlankName, kBlankExt},
        ParseCase{"COM1:", FileKind::kCom, 0, 1, kBlankName, kBlankExt},
        ParseCase{"com2:", FileKind::kCom, 0, 2, kBlankName, kBlankExt},
        ParseCase{"COM1:" + std::string(64, 'X'), FileKind::kCom, 0, 1, kBlankName, kBlankExt},
        ParseCase{"COM1:\x01.A.B.C", FileKind::kCom, 0, 1, kBlankName, kBlankExt}));

struct BadCase {
  std::string text;
  ErrorCode code;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << printable(c.text); }

class ParseFileSpecRefusesTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseFileSpecRefusesTest, RaisesItsCode) {
  const BadCase& c = GetParam();
  EXPECT_EQ(testing::codeRaisedBy([&] { parseFileSpec(c.text); }), c.code)
      << "for \"" << c.text << "\"";
}

constexpr ErrorCode kBad = codes::kBadFileNumber;

INSTANTIATE_TEST_SUITE_P(
    Names, ParseFileSpecRefusesTest,
    ::testing::Values(BadCase{"ABCDEFGHI.BAS", kBad},   // full stop at position 9
                      BadCase{"ABCDEFGHIJ.BAS", kBad},  // full stop at position 10
                      BadCase{"AB.C.D", kBad}, BadCase{"ABCDEFGH.B.C", kBad}, BadCase{".BAS", kBad},
                      BadCase{".", kBad}, BadCase{":X", kBad}, BadCase{":", kBad},
                      BadCase{"AB:X", kBad}, BadCase{"PRN:", kBad}, BadCase{"LPT4:", kBad},
                      BadCase{"COM3:", kBad}, BadCase{"KYBDX:", kBad}, BadCase{" B:X", kBad},
                      BadCase{"Z:X", kBad}, BadCase{"z:X", kBad}, BadCase{"`:X", kBad},
                      BadCase{"[:X", kBad}, BadCase{"1:X", kBad}, BadCase{" :X", kBad},
                      BadCase{"PROG\x01.BAS", kBad}, BadCase{std::string("PR\0G", 4), kBad},
                      BadCase{"\x1f", kBad}, BadCase{"PROG.BA\t", kBad}, BadCase{"PROG\r", kBad},
                      BadCase{"B:\x01", kBad}, BadCase{"KYBD:.X", kBad}, BadCase{"LPT1:\n", kBad},
                      BadCase{"COM1:" + std::string(65, 'X'), codes::kBadFileName},
                      BadCase{"COM2:" + std::string(200, '.'), codes::kBadFileName}));

struct OsNameCase {
  std::string text;
  std::string osName;
};

void PrintTo(const OsNameCase& c, std::ostream* os) { *os << printable(c.text); }

class OsFileNameTest : public ::testing::TestWithParam<OsNameCase> {};

TEST_P(OsFileNameTest, DropsTrailingBlanksAndAnEmptyExtension) {
  EXPECT_EQ(osFileName(parseFileSpec(GetParam().text)), GetParam().osName);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OsFileNameTest,
    ::testing::Values(OsNameCase{"prog.bas", "prog.bas"}, OsNameCase{"PROG", "PROG"},
                      OsNameCase{"PROG.", "PROG"}, OsNameCase{"P.B", "P.B"},
                      OsNameCase{"B:PROG.BAS", "PROG.BAS"}, OsNameCase{"  PROG.BAS", "  PROG.BAS"},
                      OsNameCase{"A B  .X Y", "A B.X Y"},
                      OsNameCase{"ABCDEFGHIJKL", "ABCDEFGH.IJK"},
                      OsNameCase{"superstartrek.bas", "supersta.rtr"}, OsNameCase{"", ""}));

TEST(FilePartTest, IsTheTextAfterTheFirstColon) {
  EXPECT_EQ(filePart("prog.bas"), "prog.bas");
  EXPECT_EQ(filePart("B:prog.bas"), "prog.bas");
  EXPECT_EQ(filePart("B:C:D"), "C:D");
  EXPECT_EQ(filePart("KYBD:"), "");
}

}  // namespace
}  // namespace pagitor
