// The rules every printer transport keeps, whatever carries its bytes:
// present only where its destination is; the bytes of a job printed, as a
// line printer prints them, by the end of the job; nothing printed without
// a write; no room to print (a full disk, the file-size limit) out of paper.
//
// A transport joins by a kind like those below (a destination it makes and
// reads back) in the list of PrinterKinds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/printers/file_printer.h"
#include "host/printers/pdf_printer.h"
#include "output/printer_device.h"
#include "support/printed_sheets.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

namespace fs = std::filesystem;

// A spool file: the bytes as they come.
struct SpoolFileKind {
  TempFolder folder{"pagitor-contract"};
  fs::path target() const { return folder / "lpt1.prn"; }
  std::unique_ptr<PrinterTransport> make() const {
    return std::make_unique<FilePrinter>(target().string());
  }
  std::unique_ptr<PrinterTransport> makeAbsent() const {
    return std::make_unique<FilePrinter>((folder / "no" / "lpt1.prn").string());
  }
  std::vector<std::string> printed() const { return sheetsOf(readFile(target())); }
};

// A PDF file: the sheets as pages.
struct PdfFileKind {
  TempFolder folder{"pagitor-contract"};
  fs::path target() const { return folder / "listing.pdf"; }
  std::unique_ptr<PrinterTransport> make() const {
    return std::make_unique<PdfPrinter>(target().string(), *paperNamed("a4"));
  }
  std::unique_ptr<PrinterTransport> makeAbsent() const {
    return std::make_unique<PdfPrinter>((folder / "no" / "listing.pdf").string(),
                                        *paperNamed("a4"));
  }
  std::vector<std::string> printed() const { return pdfPages(target()); }
};

// Lines of |width| bytes numbered from |first|, |count| of them, each ended by CR LF.
std::string numberedLines(int first, int count, std::size_t width) {
  std::string out;
  for (int n = first; n < first + count; ++n) {
    std::string line = "LINE " + std::to_string(n) + " ";
    while (line.size() < width) line += static_cast<char>('A' + (n + line.size()) % 26);
    out += line.substr(0, width) + "\r\n";
  }
  return out;
}

// A job of several sheets: pages ended by form feeds, lines past column 80,
// PC glyphs, HT and BS, and more than 66 lines without a form feed.
const std::string& sampleJob() {
  static const std::string job = [] {
    std::string bytes = numberedLines(1, 50, 60) + "\f\r\n";
    bytes += std::string(100, '=') + "\r\n\xC9\xCD\xCD\xBB \x9C 5 \x82t\x82\r\n";
    bytes += "10\tPRINT\tX\r\n20 A\b_B\r\n";
    bytes += numberedLines(1, 90, 70) + "\f\r\n";
    return bytes;
  }();
  return job;
}

// A job of about |sheets| full sheets.
std::string largeJob(int sheets) {
  std::string bytes;
  for (int s = 0; s < sheets; ++s) bytes += numberedLines(s * 60, 60, 80) + "\f";
  return bytes;
}

// Runs |body| in a child process; its exit code, or -1.
int inChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr int kCannotMount = 100;

// The first fault in writing |bytes| in pieces of 64 KiB and ending the job.
PrinterFault firstFault(PrinterTransport& printer, std::string_view bytes) {
  if (!printer.present()) return PrinterFault::kTimeout;  // not what any case expects
  for (std::size_t at = 0; at < bytes.size(); at += 65536) {
    const PrinterFault fault = printer.write(bytes.substr(at, 65536));
    if (fault != PrinterFault::kNone) {
      printer.endJob();
      return fault;
    }
  }
  return printer.endJob();
}

template <typename Kind>
class PrinterContract : public ::testing::Test {
 protected:
  Kind kind_;
};

using PrinterKinds = ::testing::Types<SpoolFileKind, PdfFileKind>;
TYPED_TEST_SUITE(PrinterContract, PrinterKinds);

TYPED_TEST(PrinterContract, IsPresentOnlyWhereItsDestinationIs) {
  EXPECT_TRUE(this->kind_.make()->present());
  EXPECT_FALSE(this->kind_.makeAbsent()->present());
}

TYPED_TEST(PrinterContract, PrintsTheBytesOfAJobAsALinePrinterWouldByItsEnd) {
  const std::unique_ptr<PrinterTransport> printer = this->kind_.make();
  ASSERT_TRUE(printer->present());
  printer->initialise();
  const std::string& job = sampleJob();
  // Pieces of every size: a byte, a line, and the rest.
  ASSERT_EQ(printer->write(job.substr(0, 1)), PrinterFault::kNone);
  ASSERT_EQ(printer->write(job.substr(1, 80)), PrinterFault::kNone);
  ASSERT_EQ(printer->write(job.substr(81)), PrinterFault::kNone);
  ASSERT_EQ(printer->endJob(), PrinterFault::kNone);
  const std::vector<std::string> printed = this->kind_.printed();
  EXPECT_EQ(printed, sheetsOf(job));
  EXPECT_EQ(printed.size(), 3u);
}

TYPED_TEST(PrinterContract, PrintsNothingWithoutAWrite) {
  {
    const std::unique_ptr<PrinterTransport> printer = this->kind_.make();
    ASSERT_TRUE(printer->present());
    printer->initialise();
  }
  EXPECT_TRUE(this->kind_.printed().empty());
}

TYPED_TEST(PrinterContract, EndsTheJobOnceThroughThePort) {
  const std::unique_ptr<PrinterTransport> printer = this->kind_.make();
  PrinterDevice device({printer.get(), nullptr, nullptr});
  device.startUp();
  ASSERT_TRUE(device.isPresent());
  device.send("ONE PAGE");
  device.send("\r");
  device.endJob();
  device.endJob();
  device.endJobQuietly();
  EXPECT_EQ(this->kind_.printed(), std::vector<std::string>{"ONE PAGE\n"});
}

TYPED_TEST(PrinterContract, NoRoomOnTheDiskIsOutOfPaper) {
  const fs::path folder = this->kind_.folder.path();
  const int outcome = inChild([&] {
    // A small file system of the child's own over the destination's folder.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=32k") != 0) {
      return kCannotMount;
    }
    const std::unique_ptr<PrinterTransport> printer = this->kind_.make();
    return static_cast<int>(firstFault(*printer, largeJob(200)));
  });
  if (outcome == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(outcome, static_cast<int>(PrinterFault::kOutOfPaper));
}

TYPED_TEST(PrinterContract, TheFileSizeLimitIsOutOfPaperToo) {
  const int outcome = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16 * 1024, 16 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::unique_ptr<PrinterTransport> printer = this->kind_.make();
    return static_cast<int>(firstFault(*printer, largeJob(200)));
  });
  EXPECT_EQ(outcome, static_cast<int>(PrinterFault::kOutOfPaper));
}

}  // namespace
}  // namespace pagitor::testing
