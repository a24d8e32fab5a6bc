/*
 * Puts printer ports on real files, FIFOs and a device node, and checks the status they report and
 * the bytes that reach the other end. A port may hold back what send() gives it; the tests look
 * for the bytes after handOver() or after the port is destroyed. Some tests go through
 * PrinterDevice, where a failure shows as an Error whose code codeRaisedBy() returns. The fixture
 * gives each test its own folder and closes the readers opened through openReader(). The last
 * tests get their ports from openHostPrinter(), with the environment set by ScopedEnv.
 */
#include "host/real_printer_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "errors/error_code.h"
#include "output/printer_device.h"

namespace pagitor {
namespace {

namespace st = printer_status;
using std::chrono::milliseconds;

// --- The lp driver's status register ---

TEST(PcStatusFromLinux, TurnsTheActiveLowLinesRoundAndClearsTheLowBits) {
  // For example, raw 0xD0 is 0x80 + 0x40 + 0x10: not busy, no acknowledge, selected. The 0x08 line
  // is low, which means an error, so kIoError joins kReady.
  struct Case {
    int raw;
    std::uint8_t pc;
  };
  // Raw register: 0x80 not busy, 0x40 nAck, 0x20 paper out, 0x10 selected, 0x08 nError.
  const std::vector<Case> cases = {
      {0xD8, st::kReady},                                       // idle and online
      {0xD0, st::kReady | st::kIoError},                        // nError asserted
      {0xF0, st::kReady | st::kOutOfPaper | st::kIoError},      // paper out with error
      {0xF8, st::kReady | st::kOutOfPaper},                     // paper out alone
      {0x98, st::kSelected | st::kNotBusy | st::kAcknowledge},  // nAck asserted
      {0x48, 0x00},                                             // busy, offline
      {0xDF, st::kReady},                                       // bits 0-2 are not status
      {0x18, st::kSelected | st::kAcknowledge},                 // a USB printer's idle byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcStatusFromLinux(c.raw), c.pc) << std::hex << "raw 0x" << c.raw;
  }
}

// --- Ports on files, FIFOs and devices ---

ErrorCode codeRaisedBy(const std::function<void()>& action) {
  // Exceptions other than Error pass through and fail the test.
  try {
    action();
  } catch (const Error& error) {
    return error.code();
  }
  // 0 stands for "nothing was raised", so no expected fault may have that code.
  return 0;
}

std::string contentsOf(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so a missing file and an empty one look
  // alike here.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RealPrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pagitor-lpt-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (int fd : readers_) ::close(fd);
    std::filesystem::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string makeFifo() {
    const std::string fifo = path("fifo");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
  }
  /// Opens a reader on |fifo| that is closed at the end of the test.
  int openReader(const std::string& fifo) {
    // Without O_NONBLOCK this open would wait for a writer, and the port that writes is opened
    // later in the same thread.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    readers_.push_back(fd);
    return fd;
  }

  std::string dir_;
  std::vector<int> readers_;
};

TEST_F(RealPrinterPortTest, SpoolFileIsCreatedAndAppendedToNeverTruncated) {
  const std::string spool = path("listing.prn");
  {
    // The block closes this port before the file is read and opened again, so the second port
    // meets a file that already has content.
    RealPrinterPort port(spool);
    ASSERT_TRUE(port.present());
    port.initialise();
    EXPECT_EQ(port.send("first\r\n"), st::kReady);
    EXPECT_EQ(port.handOver(), st::kReady);
  }
  EXPECT_EQ(contentsOf(spool), "first\r\n");
  {
    RealPrinterPort port(spool);
    ASSERT_TRUE(port.present());
    port.send("second\f");
    port.handOver();
  }
  EXPECT_EQ(contentsOf(spool), "first\r\nsecond\f");
}

TEST_F(RealPrinterPortTest, EveryByteValueArrivesInOrderAcrossManyBufferFuls) {
  std::string bytes;
  // 7 has no factor in common with 256, so the values run through all 256 before they repeat. A
  // lost or swapped piece of 80 bytes therefore shows in the comparison.
  for (int i = 0; i < 3 * 65536 + 123; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  const std::string spool = path("all.prn");
  RealPrinterPort port(spool);
  // 196,731 bytes make 2,459 pieces of 80 and a last one of 11, which substr() cuts short by
  // itself.
  for (std::size_t at = 0; at < bytes.size(); at += 80) {
    ASSERT_EQ(port.send(std::string_view(bytes).substr(at, 80)), st::kReady);
  }
  EXPECT_EQ(port.handOver(), st::kReady);
  EXPECT_EQ(contentsOf(spool), bytes);
}

TEST_F(RealPrinterPortTest, BytesHeldBackAreWrittenWhenThePortCloses) {
  const std::string spool = path("closed.prn");
  {
    RealPrinterPort port(spool);
    // There is no handOver() here: the port's destructor has to write the bytes.
    port.send("held");
  }
  EXPECT_EQ(contentsOf(spool), "held");
}

TEST_F(RealPrinterPortTest, PathsThatCannotBeOpenedAreNotPresent) {
  const std::string fifo = makeFifo();  // nobody reads it
  // In order: an empty path, a folder that does not exist, a folder in place of a file, and the
  // FIFO without a reader. An open that waited for a reader would hang the test on the last one.
  for (const std::string& p : {std::string(), path("missing/listing.prn"), dir_, fifo}) {
    EXPECT_FALSE(RealPrinterPort(p).present()) << "'" << p << "'";
  }
}

TEST_F(RealPrinterPortTest, FullDeviceIsOutOfPaperAtHandOverThenClean) {
  // /dev/full can be opened for writing but fails each write with ENOSPC, a full disk without
  // filling one.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  RealPrinterPort port("/dev/full");
  // The device gets a pointer to the port, so the port is declared first and destroyed last. The
  // other two places stay empty.
  PrinterDevice device({&port, nullptr, nullptr});
  device.startUp();  // the initialise request is ignored by a device that does not know it
  ASSERT_TRUE(device.isPresent());
  // This stands outside codeRaisedBy(), so the test also requires that the fault is not raised
  // until handOver().
  device.sendRun("page");
  EXPECT_EQ(codeRaisedBy([&] { device.handOver(); }), codes::kOutOfPaper);
  // The failed bytes are dropped: the error report's own hand-over is clean.
  EXPECT_EQ(codeRaisedBy([&] { device.handOver(); }), 0);
}

TEST_F(RealPrinterPortTest, FifoWhoseReaderLeftIsADeviceFault) {
  const std::string fifo = makeFifo();
  // The reader must be there while the port opens, and must leave before anything is sent.
  // openReader() does not fit, since TearDown() would close the descriptor a second time.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RealPrinterPort port(fifo);
  ASSERT_TRUE(port.present());
  ::close(reader);
  PrinterDevice device({&port, nullptr, nullptr});
  device.startUp();
  device.sendRun("lost");
  EXPECT_EQ(codeRaisedBy([&] { device.handOver(); }), codes::kDeviceFault);
}

TEST_F(RealPrinterPortTest, FifoNobodyReadsTimesOutAndKeepsWhatItTook) {
  const std::string fifo = makeFifo();
  const int reader = openReader(fifo);
  // The short limit keeps the test quick; the reader stays open but takes nothing until the wait
  // is over.
  RealPrinterPort port(fifo, milliseconds(200));
  PrinterDevice device({&port, nullptr, nullptr});
  device.startUp();
  std::string sent;
  for (int i = 0; i < 40'000; ++i) sent += static_cast<char>('A' + i % 26);
  const auto start = std::chrono::steady_clock::now();
  const ErrorCode code = codeRaisedBy([&] {
    // The fault may come from any of these rounds or from handOver(), depending on when the pipe
    // and the port's own buffer are full, so both are inside the action.
    for (int round = 0; round < 20; ++round) device.sendRun(sent);  // 800 kB > any pipe
    device.handOver();
  });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(code, codes::kDeviceTimeout);
  // The lower bound shows that the port waited out its limit; the upper one is wide so that a busy
  // machine does not fail the test.
  EXPECT_GE(waited, milliseconds(200));
  EXPECT_LT(waited, milliseconds(5000));

  // The bytes the pipe took are the first ones sent, in order.
  std::string got(1 << 20, '\0');
  // The buffer of 1,048,576 bytes is larger than the 800,000 sent, so one read can take all that
  // the pipe holds.
  const ssize_t n = ::read(reader, got.data(), got.size());
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  std::string expected;
  while (expected.size() < got.size()) expected += sent;
  // The rounds repeat the same text, so whole copies are joined and cut to length: 65,536 bytes
  // read would need two copies of 40,000.
  expected.resize(got.size());
  EXPECT_EQ(got, expected);
}

TEST_F(RealPrinterPortTest, BrokenPipeDoesNotEndTheProgram) {
  // In this style the child starts the test program again and runs this test from its beginning,
  // so it has a folder and a FIFO of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string fifo = makeFifo();
  // With SIGPIPE at its default, a plain write to the broken pipe would end the child by the
  // signal. Exit code 0 therefore means that the child survived and that handOver() reported
  // kIoError.
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        bool faulted = false;
        {
          RealPrinterPort port(fifo);
          ::close(reader);
          port.send("x");
          faulted = port.handOver() == st::kIoError;
        }
        std::filesystem::remove_all(dir_);  // the child ends without TearDown()
        std::_Exit(faulted ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// --- The binding from the environment ---

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied, because the pointer from getenv() may not outlive the change of the variable below.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again, not left empty.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Borrowed, not copied: the name must outlive the object, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(RealPrinterPortTest, EachNumberReadsItsOwnVariable) {
  const std::string spool = path("lpt2.prn");
  // The temporary path lives until the constructor returns, which is long enough because setenv()
  // copies the value.
  ScopedEnv lpt1("PAGITOR_LPT1", path("lpt1.prn").c_str());
  ScopedEnv lpt2("PAGITOR_LPT2", spool.c_str());
  std::unique_ptr<PrinterPort> port = openHostPrinter(2);
  ASSERT_TRUE(port->present());
  port->send("two");
  port->handOver();
  EXPECT_EQ(contentsOf(spool), "two");
  // Opening a port creates its spool file, so a file here would mean that the first binding was
  // opened as well.
  EXPECT_FALSE(std::filesystem::exists(path("lpt1.prn")));
}

TEST_F(RealPrinterPortTest, EmptyOrUnopenableBindingIsNotPresent) {
  for (const std::string& value : {std::string(), path("no/such/dir/lpt.prn")}) {
    ScopedEnv lpt1("PAGITOR_LPT1", value.c_str());
    EXPECT_FALSE(openHostPrinter(1)->present()) << "'" << value << "'";
  }
}

TEST_F(RealPrinterPortTest, UnsetBindingWithoutPrinterDevicesIsNotPresent) {
  // The device numbers start at 0, so lp2 belongs to printer 3. With such a device the result
  // would depend on the host.
  if (std::filesystem::exists("/dev/usb/lp2") || std::filesystem::exists("/dev/lp2")) {
    GTEST_SKIP() << "this host has a third printer";
  }
  ScopedEnv lpt3("PAGITOR_LPT3", nullptr);
  EXPECT_FALSE(openHostPrinter(3)->present());
}

}  // namespace
}  // namespace pagitor
