// The printer contract for the transports on files, and what only they
// meet: no room to print (a full disk, the file-size limit) is out of paper.
// The network transports keep the contract in tests/net.

#include "host/printers/printer_contract.h"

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

using FileKinds = ::testing::Types<SpoolFileKind, PdfFileKind>;
INSTANTIATE_TYPED_TEST_SUITE_P(PrinterContractOnFiles, PrinterContract, FileKinds);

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
class FilePrinterRoom : public ::testing::Test {
 protected:
  Kind kind_;
};

TYPED_TEST_SUITE(FilePrinterRoom, FileKinds);

TYPED_TEST(FilePrinterRoom, NoRoomOnTheDiskIsOutOfPaper) {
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

TYPED_TEST(FilePrinterRoom, TheFileSizeLimitIsOutOfPaperToo) {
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
