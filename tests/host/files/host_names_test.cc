#include "host/files/host_names.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace pagitor {
namespace {

// |text| with its bytes outside printable ASCII shown in hex, for messages.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

const NameDecoder& utf8() {
  static const NameDecoder decoder("C.UTF-8");
  return decoder;
}

// The names a folder of |hostNames| answers to, by host name: its own, or
// its short name, or both, in that order.
std::map<std::string, std::string> answers(const std::vector<std::string>& hostNames,
                                           const NameDecoder& decoder = utf8()) {
  std::map<std::string, std::string> names;
  for (const EightThreeName& file : eightThreeView(hostNames, decoder)) {
    EXPECT_EQ(std::string(file.name.begin(), file.name.end()) +
                  std::string(file.extension.begin(), file.extension.end()),
              [&] {
                NamePart n;
                ExtensionPart e;
                EXPECT_TRUE(splitFileName(file.pcName, n, e)) << shown(file.pcName);
                return std::string(n.begin(), n.end()) + std::string(e.begin(), e.end());
              }())
        << "the 8.3 parts of " << shown(file.pcName);
    std::string& known = names[file.hostName];
    known += (known.empty() ? "" : " ") + shown(file.pcName);
  }
  return names;
}

struct ViewCase {
  const char* about;
  std::vector<std::string> hostNames;
  std::map<std::string, std::string> expected;  // host name -> the name it answers to
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.about; }

class EightThreeViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(EightThreeViewTest, GivesEveryHostNameOneItAnswersTo) {
  EXPECT_EQ(answers(GetParam().hostNames), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EightThreeViewTest,
    ::testing::Values(
        ViewCase{"8.3 names answer to themselves alone",
                 {"HELLO.BAS", "liftoff.bas", "PROG", " A B.X"},
                 {{"HELLO.BAS", "HELLO.BAS"},
                  {"liftoff.bas", "liftoff.bas"},
                  {"PROG", "PROG"},
                  {" A B.X", " A B.X"}}},
        ViewCase{
            "longer names that split keep their split and get a short name",
            {"superstartrek.bas", "superstartrekins.bas", "foo.bar.baz", "PROG.BASIC", "PROG."},
            {{"superstartrek.bas", "superstartrek.bas SUPERS~1.BAS"},
             {"superstartrekins.bas", "superstartrekins.bas SUPERS~2.BAS"},
             {"foo.bar.baz", "foo.bar.baz FOOBAR~1.BAZ"},
             {"PROG.BASIC", "PROG.BASIC PROG~1.BAS"},
             {"PROG.", "PROG. PROG~1"}}},
        ViewCase{"nine bytes before the full stop",
                 {"23matches.bas"},
                 {{"23matches.bas", "23MATC~1.BAS"}}},
        // '-' (2D) comes before '_' (5F); the order they are given in does not count.
        ViewCase{"clashing long names, numbered in byte order",
                 {"my_program.bas", "my-program.bas", "myprogram1.bas"},
                 {{"my-program.bas", "MYPROG~1.BAS"},
                  {"my_program.bas", "MYPROG~2.BAS"},
                  {"myprogram1.bas", "MYPROG~3.BAS"}}},
        ViewCase{"the same stem with another extension counts on its own",
                 {"blackjack.bas", "blackjack.txt"},
                 {{"blackjack.bas", "BLACKJ~1.BAS"}, {"blackjack.txt", "BLACKJ~1.TXT"}}},
        ViewCase{"a number that a name of the folder has is passed over",
                 {"23matches.bas", "23MATC~1.BAS", "23matc~3.bas", "23matchess.bas"},
                 {{"23MATC~1.BAS", "23MATC~1.BAS"},
                  {"23matc~3.bas", "23matc~3.bas"},
                  {"23matches.bas", "23MATC~2.BAS"},
                  {"23matchess.bas", "23MATC~4.BAS"}}},
        ViewCase{"a long extension gives its first three",
                 {"blackjack.basic", "x\tprogram.basic"},
                 {{"blackjack.basic", "BLACKJ~1.BAS"}, {"x\tprogram.basic", "XPROGR~1.BAS"}}},
        ViewCase{"characters other than letters and digits are left out",
                 {"tic-tac-to.bas", "a b c d e.b-s", "----------.bas", "abcdefghi.---"},
                 {{"tic-tac-to.bas", "TICTAC~1.BAS"},
                  {"a b c d e.b-s", "ABCDE~1.BS"},
                  {"----------.bas", "~1.BAS"},
                  {"abcdefghi.---", "ABCDEF~1"}}},
        ViewCase{"leading full stops are passed over; the last one starts the extension",
                 {".profile", ".bash.history", "a.b.c", ".BAS"},
                 {{".profile", "PROFIL~1"},
                  {".bash.history", "BASH~1.HIS"},
                  {"a.b.c", "AB~1.C"},
                  {".BAS", "BAS~1"}}},
        ViewCase{"a control byte makes a name no 8.3 name",
                 {"ab\x01"
                  "c.bas"},
                 {{"ab\x01"
                   "c.bas",
                   "ABC~1.BAS"}}},
        ViewCase{"PC characters: their own name, or letters of a short name",
                 {"\u00C4PFEL.BAS", "\u00E4pfelkuch.bas", "\u00DF.txt"},
                 {{"\u00C4PFEL.BAS", "\\x8EPFEL.BAS"},
                  {"\u00E4pfelkuch.bas", "\\x8EPFELK~1.BAS"},
                  {"\u00DF.txt", "\\xE1.txt"}}},
        ViewCase{
            "a character the PC lacks gives a short name of the rest",
            {"\u0141\u00F3d\u017A.bas", "\u65E5\u672C.bas", "caf\u00E9\u20AC.bas", "\xFF\xFE.bas"},
            {{"\u0141\u00F3d\u017A.bas", "\\xA2D~1.BAS"},
             {"\u65E5\u672C.bas", "~1.BAS"},
             {"caf\u00E9\u20AC.bas", "CAF\\x90~1.BAS"},
             {"\xFF\xFE.bas", "~2.BAS"}}}),
    [](const ::testing::TestParamInfo<ViewCase>& param) {
      std::string name;
      for (const char* c = param.param.about; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

TEST(EightThreeView, FromTheTenthNameTheStemGivesUpALetter) {
  std::vector<std::string> hostNames;
  for (int i = 1; i <= 12; ++i)
    hostNames.push_back("longnam" + std::to_string(100 + i).substr(1) + ".bas");
  const std::vector<EightThreeName> view = eightThreeView(hostNames, utf8());
  ASSERT_EQ(view.size(), 12u);
  EXPECT_EQ(view[0].pcName, "LONGNA~1.BAS");
  EXPECT_EQ(view[8].pcName, "LONGNA~9.BAS");
  EXPECT_EQ(view[9].pcName, "LONGN~10.BAS");
  EXPECT_EQ(view[11].pcName, "LONGN~12.BAS");
}

TEST(NameDecoder, ReadsTheLocalesEncodingIntoPcCharacters) {
  EXPECT_EQ(shown(utf8().decode("\u00C4PFEL.BAS").bytes), "\\x8EPFEL.BAS");
  EXPECT_TRUE(utf8().decode("\u00C4PFEL.BAS").whole);
  // The box drawing and the Greek letters of the set are characters of names too.
  EXPECT_EQ(shown(utf8().decode("\u2554\u03B1\u00B5").bytes), "\\xC9\\xE0\\xE6");
  const PcName lacking = utf8().decode("\u0141\u00F3\xC3.x");
  EXPECT_FALSE(lacking.whole);
  EXPECT_EQ(shown(lacking.bytes), "?\\xA2?.x");
}

TEST(NameDecoder, AnAsciiOnlyLocaleStandsForUtf8) {
  for (const char* locale : {"C", "POSIX", "no_SUCH.locale"}) {
    const NameDecoder decoder(locale);
    EXPECT_EQ(shown(decoder.decode("\u00C4PFEL.BAS").bytes), "\\x8EPFEL.BAS") << locale;
    EXPECT_EQ(decoder.decode("PLAIN.BAS").bytes, "PLAIN.BAS") << locale;
  }
}

}  // namespace
}  // namespace pagitor
