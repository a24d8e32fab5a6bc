// The printer values that are refused before any use (a printer not
// present), and what those taken mean.

#include "host/printers/destination.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pagitor {
namespace {

TEST(PortNumber, TakesOneToFiveDigitsOfOneTo65535) {
  EXPECT_EQ(portNumber("1"), 1);
  EXPECT_EQ(portNumber("9100"), 9100);
  EXPECT_EQ(portNumber("09100"), 9100);
  EXPECT_EQ(portNumber("65535"), 65535);
  for (const char* refused : {"", "0", "00000", "65536", "99999", "100000", "+9100", "-1", " 9100",
                              "9100 ", "91a0", "0x10", "9100.0"}) {
    EXPECT_EQ(portNumber(refused), std::nullopt) << refused;
  }
}

TEST(ParseSocketUri, TakesAHostAndAPort) {
  struct Case {
    const char* value;
    const char* host;  // null: refused
    int port;
  };
  const Case cases[] = {
      {"socket://printer", "printer", 9100},
      {"socket://printer.example.org:9101", "printer.example.org", 9101},
      {"socket://printer.:9101", "printer.", 9101},
      {"socket://10.0.0.7", "10.0.0.7", 9100},
      {"socket://[::1]", "::1", 9100},
      {"socket://[fe80::1]:9102", "fe80::1", 9102},
      {"socket://printer/", "printer", 9100},
      {"socket://printer:9100/?waiteof=false", "printer", 9100},
      {"socket://printer?contimeout=30", "printer", 9100},
      {"socket://", nullptr, 0},
      {"socket://:9100", nullptr, 0},
      {"socket://printer:", nullptr, 0},
      {"socket://printer:99999", nullptr, 0},
      {"socket://printer:+34463", nullptr, 0},
      {"socket://printer:0", nullptr, 0},
      {"socket://[::1", nullptr, 0},
      {"socket://[::1]9100", nullptr, 0},
      {"socket://[printer]", nullptr, 0},
      {"socket://10.0.0.256", nullptr, 0},
      {"socket://1.2.3", nullptr, 0},
      {"socket://a b", nullptr, 0},
      {"socket://user@printer", nullptr, 0},
      {"socket://-printer", nullptr, 0},
      {"socket://printer..org", nullptr, 0},
      {"socket://printer/queue", nullptr, 0},
      {"socket://printer:9100:9100", nullptr, 0},
      {"ipp://printer", nullptr, 0},
  };
  for (const Case& c : cases) {
    const std::optional<NetworkAddress> address = parseSocketUri(c.value);
    if (c.host == nullptr) {
      EXPECT_FALSE(address.has_value()) << c.value;
      continue;
    }
    ASSERT_TRUE(address.has_value()) << c.value;
    EXPECT_EQ(address->host, c.host) << c.value;
    EXPECT_EQ(address->port, c.port) << c.value;
  }
  EXPECT_FALSE(parseSocketUri("socket://" + std::string(64, 'a') + ".org"));  // a long label
  // An address with bytes after a NUL, found by the fuzzer.
  EXPECT_FALSE(parseSocketUri(std::string("socket://[::\0x]:3", 17)));
  EXPECT_FALSE(parseSocketUri(std::string("socket://1.2.3.4\0", 17)));
  EXPECT_FALSE(parseSocketUri("socket://" + std::string(254, 'a')));
}

TEST(IsIppValue, TakesPrinterUrisAndQueues) {
  for (const char* taken :
       {"ipp://printer/ipp/print", "ipps://printer:8443/ipp/print", "ipp://[::1]:631/printers/lp",
        "ipp://printer/", "ipp://printer/printers/lp?format=raw", "cups:", "cups:lineprinter",
        "cups:lineprinter/draft", "cups:lineprinter?format=raw"}) {
    EXPECT_TRUE(isIppValue(taken)) << taken;
  }
  for (const char* refused :
       {"ipp://printer", "ipp://printer:631", "ipp://printer:70000/ipp/print", "ipp:///ipp/print",
        "ipp://printer/a b", "ipp://pr inter/ipp", "http://printer/ipp", "cups:line printer",
        "cups:a#b", "cups:a?b", "ipp://[::1/ipp/print"}) {
    EXPECT_FALSE(isIppValue(refused)) << refused;
  }
  EXPECT_FALSE(isIppValue("ipp://printer/" + std::string(1100, 'p')));
  EXPECT_FALSE(isIppValue("cups:" + std::string(128, 'q')));
}

TEST(IsPrinterPath, TakesWhatTheHostCanName) {
  EXPECT_TRUE(isPrinterPath("lpt1.spool"));
  EXPECT_TRUE(isPrinterPath("/dev/usb/lp0"));
  EXPECT_TRUE(isPrinterPath(std::string(251, 'n') + ".pdf"));
  EXPECT_TRUE(isPrinterPath("out/" + std::string(255, 'n')));
  EXPECT_FALSE(isPrinterPath(""));
  EXPECT_FALSE(isPrinterPath(std::string(252, 'n') + ".pdf"));
  EXPECT_FALSE(isPrinterPath(std::string(64 * 1024, 'n') + ".pdf"));
  EXPECT_FALSE(isPrinterPath(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace pagitor
