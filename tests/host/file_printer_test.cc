#include "host/file_printer.h"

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
#include "fakes/code_raised.h"
#include "fakes/temp_folder.h"
#include "host/printer_factory.h"
#include "output/printer_device.h"

namespace pagitor {
namespace {

using testing::codeRaisedBy;

using std::chrono::milliseconds;

// --- The lp driver's status register ---

TEST(FaultFromLinuxStatus, ReadsTheActiveLowErrorLineAndPaperOut) {
  struct Case {
    int raw;
    PrinterFault fault;
  };
  // Raw register: 0x80 not busy, 0x40 nAck, 0x20 paper out, 0x10 selected, 0x08 nError.
  const std::vector<Case> cases = {
      {0xD8, PrinterFault::kNone},        // idle and online
      {0xD0, PrinterFault::kIoError},     // nError asserted
      {0xF0, PrinterFault::kOutOfPaper},  // paper out with error
      {0xF8, PrinterFault::kNone},        // paper out alone
      {0x98, PrinterFault::kNone},        // nAck asserted
      {0x48, PrinterFault::kNone},        // busy, offline
      {0xDF, PrinterFault::kNone},        // bits 0-2 are not status
      {0x18, PrinterFault::kNone},        // a USB printer's idle byte
      {0x00, PrinterFault::kIoError},     // every line low
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faultFromLinuxStatus(c.raw), c.fault) << std::hex << "raw 0x" << c.raw;
  }
}

// --- Ports on files, FIFOs and devices ---

class FilePrinterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int fd : readers_) ::close(fd);
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::string makeFifo() {
    const std::string fifo = path("fifo");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
  }
  /// Opens a reader on |fifo| that is closed at the end of the test.
  int openReader(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    readers_.push_back(fd);
    return fd;
  }

  testing::TempFolder folder_{"pagitor-lpt"};
  const std::string dir_ = folder_.path().string();
  std::vector<int> readers_;
};

TEST_F(FilePrinterTest, SpoolFileIsCreatedAndAppendedToNeverTruncated) {
  const std::string spool = path("listing.prn");
  {
    FilePrinter printer(spool);
    ASSERT_TRUE(printer.present());
    printer.initialise();
    EXPECT_EQ(printer.write("first\r\n"), PrinterFault::kNone);
    EXPECT_EQ(printer.endJob(), PrinterFault::kNone);
  }
  EXPECT_EQ(testing::readFile(spool), "first\r\n");
  {
    FilePrinter printer(spool);
    ASSERT_TRUE(printer.present());
    printer.write("second\f");
  }
  EXPECT_EQ(testing::readFile(spool), "first\r\nsecond\f");
}

TEST_F(FilePrinterTest, EveryByteValueArrivesInOrder) {
  std::string bytes;
  for (int i = 0; i < 3 * 65536 + 123; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  const std::string spool = path("all.prn");
  FilePrinter printer(spool);
  for (std::size_t at = 0; at < bytes.size(); at += 80) {
    ASSERT_EQ(printer.write(std::string_view(bytes).substr(at, 80)), PrinterFault::kNone);
  }
  EXPECT_EQ(testing::readFile(spool), bytes);
}

TEST_F(FilePrinterTest, PathsThatCannotBeOpenedAreNotPresent) {
  const std::string fifo = makeFifo();  // nobody reads it
  for (const std::string& p : {std::string(), path("missing/listing.prn"), dir_, fifo}) {
    EXPECT_FALSE(FilePrinter(p).present()) << "'" << p << "'";
  }
}

TEST_F(FilePrinterTest, FullDeviceIsOutOfPaperAtTheEndOfTheJob) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FilePrinter printer("/dev/full");
  PrinterDevice device({&printer, nullptr, nullptr});
  device.startUp();  // the initialise request is ignored by a device that does not know it
  ASSERT_TRUE(device.isPresent());
  device.send("page");
  EXPECT_EQ(codeRaisedBy([&] { device.endJob(); }), codes::kOutOfPaper);
  EXPECT_EQ(codeRaisedBy([&] { device.endJob(); }), 0);  // the job has ended
}

TEST_F(FilePrinterTest, FifoWhoseReaderLeftIsADeviceFault) {
  const std::string fifo = makeFifo();
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FilePrinter printer(fifo);
  ASSERT_TRUE(printer.present());
  ::close(reader);
  PrinterDevice device({&printer, nullptr, nullptr});
  device.startUp();
  device.send("lost");
  EXPECT_EQ(codeRaisedBy([&] { device.endJob(); }), codes::kDeviceFault);
}

TEST_F(FilePrinterTest, FifoNobodyReadsTimesOutAndKeepsWhatItTook) {
  const std::string fifo = makeFifo();
  const int reader = openReader(fifo);
  FilePrinter printer(fifo, milliseconds(200));
  PrinterDevice device({&printer, nullptr, nullptr});
  device.startUp();
  std::string sent;
  for (int i = 0; i < 40'000; ++i) sent += static_cast<char>('A' + i % 26);
  const auto start = std::chrono::steady_clock::now();
  const ErrorCode code = codeRaisedBy([&] {
    for (int round = 0; round < 20; ++round) device.send(sent);  // 800 kB > any pipe
    device.endJob();
  });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(code, codes::kDeviceTimeout);
  EXPECT_GE(waited, milliseconds(200));
  EXPECT_LT(waited, milliseconds(5000));

  // The bytes the pipe took are the first ones sent, in order.
  std::string got(1 << 20, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  std::string expected;
  while (expected.size() < got.size()) expected += sent;
  expected.resize(got.size());
  EXPECT_EQ(got, expected);
}

TEST_F(FilePrinterTest, BrokenPipeDoesNotEndTheProgramNorChangeItsSignals) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string fifo = makeFifo();
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        bool faulted = false;
        {
          FilePrinter printer(fifo);
          ::close(reader);
          faulted = printer.write("x") == PrinterFault::kIoError;
        }
        // SIGPIPE still has its default action and is neither blocked nor pending.
        struct sigaction action {};
        sigaction(SIGPIPE, nullptr, &action);
        sigset_t blocked;
        sigset_t pending;
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        sigpending(&pending);
        const bool clean = action.sa_handler == SIG_DFL && sigismember(&blocked, SIGPIPE) == 0 &&
                           sigismember(&pending, SIGPIPE) == 0;
        std::filesystem::remove_all(dir_);  // the child ends without TearDown()
        std::_Exit(faulted && clean ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// --- The binding from the environment ---

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(FilePrinterTest, EachNumberReadsItsOwnVariable) {
  const std::string spool = path("lpt2.prn");
  ScopedEnv lpt1("PAGITOR_LPT1", path("lpt1.prn").c_str());
  ScopedEnv lpt2("PAGITOR_LPT2", spool.c_str());
  std::unique_ptr<PrinterTransport> printer = openHostPrinter(2);
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(printer->present());
  printer->write("two");
  EXPECT_EQ(testing::readFile(spool), "two");
  EXPECT_FALSE(std::filesystem::exists(path("lpt1.prn")));
}

TEST_F(FilePrinterTest, EmptyOrUnopenableBindingIsNotPresent) {
  {
    ScopedEnv lpt1("PAGITOR_LPT1", "");
    EXPECT_EQ(openHostPrinter(1), nullptr);
  }
  ScopedEnv lpt1("PAGITOR_LPT1", path("no/such/dir/lpt.prn").c_str());
  EXPECT_FALSE(openHostPrinter(1)->present());
}

TEST_F(FilePrinterTest, UnsetBindingWithoutPrinterDevicesIsNotPresent) {
  if (std::filesystem::exists("/dev/usb/lp2") || std::filesystem::exists("/dev/lp2")) {
    GTEST_SKIP() << "this host has a third printer";
  }
  ScopedEnv lpt3("PAGITOR_LPT3", nullptr);
  EXPECT_EQ(openHostPrinter(3), nullptr);
}

}  // namespace
}  // namespace pagitor
