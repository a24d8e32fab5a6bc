#include "host/printers/file_printer.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "errors/error_code.h"
#include "host/printers/printer_factory.h"
#include "output/printer_device.h"
#include "support/code_raised.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace pagitor {
namespace {

using testing::codeRaisedBy;
using testing::ScopedEnv;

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

TEST_F(FilePrinterTest, SpoolFileAppearsWithTheFirstByte) {
  const std::string spool = path("later.prn");
  FilePrinter printer(spool);
  ASSERT_TRUE(printer.present());
  printer.initialise();
  EXPECT_FALSE(std::filesystem::exists(spool));
  EXPECT_EQ(printer.write("page"), PrinterFault::kNone);
  EXPECT_EQ(testing::readFile(spool), "page");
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
  std::ofstream(path("plain.txt")) << "a file, no folder";
  for (const std::string& p : {std::string(), path("missing/listing.prn"), dir_, fifo,
                               path("plain.txt/listing.prn"), path("new/")}) {
    EXPECT_FALSE(FilePrinter(p).present()) << "'" << p << "'";
    EXPECT_FALSE(std::filesystem::exists(path("new")));
  }
}

// Past the file-size limit (with SIGXFSZ ignored, as the program has it)
// the printer is out of paper; what fitted is printed.
TEST_F(FilePrinterTest, FileSizeLimitIsOutOfPaper) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string spool = path("limited.prn");
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        FilePrinter printer(spool);
        const bool full = printer.write(bytes) == PrinterFault::kOutOfPaper;
        const bool kept = testing::readFile(spool) == bytes.substr(0, 1000);
        std::filesystem::remove_all(dir_);  // the child ends without TearDown()
        std::_Exit(full && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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

// The job on a FIFO ends once its reader has taken every byte in the pipe:
// one that takes them slowly is waited for, one that leaves with bytes
// unread lost them (a fault), one that stops taking them times out.
TEST_F(FilePrinterTest, FifoJobEndsWhenItsReaderHasTakenEveryByte) {
  struct ReaderCase {
    const char* name;
    std::size_t takes;  // the bytes it reads, 100 every 40 ms
    bool leaves;        // then closes its end
    ErrorCode code;     // 0: the job ends without a fault
  };
  const std::string sent(3000, 'x');
  for (const ReaderCase& c :
       {ReaderCase{"reads all, slowly", 3000, false, 0},
        ReaderCase{"reads all and leaves", 3000, true, 0},
        ReaderCase{"leaves with bytes unread", 200, true, codes::kDeviceFault},
        ReaderCase{"stops reading", 200, false, codes::kDeviceTimeout}}) {
    SCOPED_TRACE(c.name);
    const std::string fifo = makeFifo();
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    constexpr milliseconds kLimit(1000);
    FilePrinter printer(fifo, kLimit);
    PrinterDevice device({&printer, nullptr, nullptr});
    device.startUp();
    device.send(sent);
    std::string received;
    std::thread slowReader([&, reader] {
      while (received.size() < c.takes) {
        std::this_thread::sleep_for(milliseconds(40));
        char bytes[100];
        const ssize_t n = ::read(reader, bytes, sizeof bytes);
        if (n > 0) received.append(bytes, static_cast<std::size_t>(n));
      }
      if (c.leaves) ::close(reader);
    });
    const auto start = std::chrono::steady_clock::now();
    const ErrorCode code = codeRaisedBy([&] { device.endJob(); });
    const auto waited = std::chrono::steady_clock::now() - start;
    slowReader.join();
    if (!c.leaves) ::close(reader);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(received, sent.substr(0, c.takes));
    // Taking 3000 bytes lasts 1.2 s, past the limit: each take is progress.
    if (c.code != codes::kDeviceFault) {
      EXPECT_GT(waited, kLimit);
    }
    EXPECT_LT(waited, milliseconds(5000));
    std::filesystem::remove(fifo);
  }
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

// A pipe reports room only when a whole page of it is free: a reader that
// takes 10 bytes every 50 ms (200 bytes a second) frees the page that holds
// the last 300 bytes after 1.5 s, far past the limit, yet it keeps taking
// bytes, and that is progress.
TEST_F(FilePrinterTest, FifoReaderThatKeepsTakingBytesHoldsOffTheTimeOut) {
  const std::string fifo = makeFifo();
  const int reader = openReader(fifo);
  ASSERT_EQ(::fcntl(reader, F_SETPIPE_SZ, 8192), 8192);  // two pages
  // Another program's page, read but for its last 300 bytes.
  const int other = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, std::string(4096, 'o').data(), 4096), 4096);
  ::close(other);
  std::string first(3796, '\0');
  ASSERT_EQ(::read(reader, first.data(), first.size()), 3796);

  constexpr milliseconds kLimit(500);
  FilePrinter printer(fifo, kLimit);
  std::string sent;
  for (int i = 0; i < 4096 + 500; ++i) sent.push_back(static_cast<char>('A' + i % 26));
  std::atomic<bool> done = false;
  std::string received;
  std::thread slowReader([&] {
    while (!done) {
      std::this_thread::sleep_for(milliseconds(50));
      char bytes[10];
      const ssize_t n = ::read(reader, bytes, sizeof bytes);
      if (n > 0) received.append(bytes, static_cast<std::size_t>(n));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const PrinterFault fault = printer.write(sent);
  const auto waited = std::chrono::steady_clock::now() - start;
  done = true;
  slowReader.join();
  EXPECT_EQ(fault, PrinterFault::kNone);
  EXPECT_GT(waited, kLimit);  // the wait did outlast the limit

  char bytes[16384];
  for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;) {
    received.append(bytes, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(received, std::string(300, 'o') + sent);
}

// --- Jobs that wait for each other and for busy devices ---

TEST_F(FilePrinterTest, JobHoldsItsSpoolFileLockedFromTheFirstByteToItsEnd) {
  const std::string spool = path("locked.prn");
  FilePrinter printer(spool);
  ASSERT_EQ(printer.write("job"), PrinterFault::kNone);
  const int other = ::open(spool.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(printer.endJob(), PrinterFault::kNone);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

// Another job holds the spool file: the printer waits for it, as for a
// busy printer; when the other job ends in time, this one follows it.
TEST_F(FilePrinterTest, JobWaitsForTheLockOfAnotherJob) {
  const std::string spool = path("shared.prn");
  std::ofstream(spool) << "other job\n";
  const int other = ::open(spool.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  {
    FilePrinter printer(spool, milliseconds(200));
    EXPECT_EQ(printer.write("late"), PrinterFault::kTimeout);
  }
  EXPECT_EQ(testing::readFile(spool), "other job\n");

  FilePrinter printer(spool, milliseconds(5000));
  std::thread otherEnds([&] {
    std::this_thread::sleep_for(milliseconds(200));
    ::flock(other, LOCK_UN);
  });
  EXPECT_EQ(printer.write("next job\n"), PrinterFault::kNone);
  otherEnds.join();
  ::close(other);
  EXPECT_EQ(testing::readFile(spool), "other job\nnext job\n");
}

// A terminal in exclusive mode refuses other users with EBUSY: a device
// that another program holds. It is there, and a job waits for it.
TEST_F(FilePrinterTest, BusyDeviceIsPresentAndTimesOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another user";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int master = -1;
  int device = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &device, name, nullptr, nullptr), 0);
  ASSERT_EQ(::chmod(name, 0666), 0);
  ASSERT_EQ(::ioctl(device, TIOCEXCL), 0);
  EXPECT_EXIT(
      {
        std::filesystem::remove_all(dir_);  // the child ends without TearDown(); it needs no file
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
          std::_Exit(2);
        }
        FilePrinter printer(name, milliseconds(200));
        const bool waited = printer.present() && printer.write("x") == PrinterFault::kTimeout;
        std::_Exit(waited ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::close(device);
  ::close(master);
}

// --- Never the file being read ---

struct KeepOffCase {
  const char* name;
  bool linkedAtStartUp;  // the printer's name leads to the read file from the start
  bool linkedBeforeAsked;
  bool keptOff;        // keepOff's answer
  PrinterFault fault;  // of a write after it
};

class KeepOff : public FilePrinterTest, public ::testing::WithParamInterface<KeepOffCase> {};

TEST_P(KeepOff, TheFileBeingReadIsNeverWritten) {
  const KeepOffCase& c = GetParam();
  const std::string source = path("PROG.BAS");
  std::ofstream(source) << "10 PRINT\r\n";
  struct stat info {};
  ASSERT_EQ(::stat(source.c_str(), &info), 0);
  const std::string spool = path("lpt1.prn");
  if (c.linkedAtStartUp) std::filesystem::create_hard_link(source, spool);
  FilePrinter printer(spool);
  ASSERT_TRUE(printer.present());
  if (c.linkedBeforeAsked && !c.linkedAtStartUp) std::filesystem::create_hard_link(source, spool);
  EXPECT_EQ(printer.keepOff(identityOf(info)), c.keptOff);
  if (!c.linkedBeforeAsked) std::filesystem::create_hard_link(source, spool);
  EXPECT_EQ(printer.write("listing"), c.fault);
  EXPECT_EQ(testing::readFile(source), "10 PRINT\r\n");
}

INSTANTIATE_TEST_SUITE_P(Moments, KeepOff,
                         ::testing::Values(KeepOffCase{"FileOpenAtStartUp", true, true, false,
                                                       PrinterFault::kIoError},
                                           KeepOffCase{"FileMadeBeforeTheListingOpens", false, true,
                                                       false, PrinterFault::kIoError},
                                           KeepOffCase{"FileMadeBeforeTheFirstByte", false, false,
                                                       true, PrinterFault::kIoError}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FilePrinterTest, OtherFilesAreNotKeptOffItsOwn) {
  const std::string source = path("PROG.BAS");
  std::ofstream(source) << "10 PRINT\r\n";
  struct stat info {};
  ASSERT_EQ(::stat(source.c_str(), &info), 0);
  for (const std::string& spool : {path("old.prn"), path("new.prn")}) {
    if (spool == path("old.prn")) std::ofstream(spool) << "";
    FilePrinter printer(spool);
    EXPECT_TRUE(printer.keepOff(identityOf(info))) << spool;
    EXPECT_EQ(printer.write("listing"), PrinterFault::kNone) << spool;
    EXPECT_EQ(testing::readFile(spool), "listing") << spool;
  }
  EXPECT_EQ(testing::readFile(source), "10 PRINT\r\n");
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
