#include "host/printers/pdf_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/machine_fixture.h"
#include "support/printed_sheets.h"
#include "support/printer_tap.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

namespace fs = std::filesystem;

TEST(NamesPdfFile, TakesPathsEndingInPdfInAnyCase) {
  for (const char* value : {"listing.pdf", "LISTING.PDF", "out/x.Pdf", "/tmp/a b.pDF", ".pdf",
                            "listing.pdf?paper=greenbar", "x.PDF?paper=plain"}) {
    EXPECT_TRUE(namesPdfFile(value)) << value;
  }
  for (const char* value :
       {"", "pdf", "listing.pdf.prn", "/dev/usb/lp0", "x.pd", "a.pdf/", "x.prn?paper=greenbar"}) {
    EXPECT_FALSE(namesPdfFile(value)) << value;
  }
}

// --- The PDF file ---

class PdfPrinterTest : public ::testing::Test {
 protected:
  fs::path target() const { return folder_ / "listing.pdf"; }
  /// The names in the folder.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempFolder folder_{"pagitor-pdf"};
};

TEST_F(PdfPrinterTest, IsPresentWhereItsFolderCanBeWritten) {
  fs::create_directory(folder_ / "sub");
  writeFile(folder_ / "file", "x");
  fs::create_directory(folder_ / "taken.pdf");
  const PaperSize a4 = *paperNamed("a4");
  EXPECT_TRUE(PdfPrinter(target().string(), a4).present());
  EXPECT_TRUE(PdfPrinter((folder_ / "sub/x.PDF").string(), a4).present());
  EXPECT_FALSE(PdfPrinter((folder_ / "missing/x.pdf").string(), a4).present());
  EXPECT_FALSE(PdfPrinter((folder_ / "file/x.pdf").string(), a4).present());
  EXPECT_FALSE(PdfPrinter((folder_ / "taken.pdf").string(), a4).present());
  // A bare name is in the current folder.
  const fs::path here = fs::current_path();
  fs::current_path(folder_.path());
  EXPECT_TRUE(PdfPrinter("here.pdf", a4).present());
  fs::current_path(here);
}

TEST_F(PdfPrinterTest, TakesThePaperOptionOffTheFileName) {
  const std::string job = numberedLines(1, 30, 50) + "\f\r\n";
  const auto print = [&](const std::string& value) {
    PdfPrinter printer((folder_ / value).string(), *paperNamed("a4"), 1'700'000'000);
    ASSERT_TRUE(printer.present());
    ASSERT_EQ(printer.write(job), PrinterFault::kNone);
    ASSERT_EQ(printer.endJob(), PrinterFault::kNone);
  };
  print("listing.pdf?paper=greenbar");
  print("plain.pdf?paper=plain");
  EXPECT_EQ(names(), (std::vector<std::string>{"listing.pdf", "plain.pdf"}));
  EXPECT_EQ(pdfPages(target()), sheetsOf(job));
  EXPECT_NE(readFile(target()), readFile(folder_ / "plain.pdf"));  // the bands
}

TEST_F(PdfPrinterTest, AJobThatPrintsNothingLeavesTheFileAsItWas) {
  writeFile(target(), "an earlier listing");
  {
    PdfPrinter printer(target().string(), *paperNamed("a4"));
    ASSERT_TRUE(printer.present());
    printer.initialise();
  }
  {
    PdfPrinter printer(target().string(), *paperNamed("a4"));
    ASSERT_TRUE(printer.present());
    EXPECT_EQ(printer.write("\r\n\f\r\n"), PrinterFault::kNone);
    EXPECT_EQ(printer.endJob(), PrinterFault::kNone);
  }
  EXPECT_EQ(readFile(target()), "an earlier listing");
  EXPECT_EQ(names(), std::vector<std::string>{"listing.pdf"});
}

TEST_F(PdfPrinterTest, AJobThatIsNotEndedLeavesNoFile) {
  {
    PdfPrinter printer(target().string(), *paperNamed("a4"));
    ASSERT_TRUE(printer.present());
    for (int sheet = 0; sheet < 200; ++sheet) {
      ASSERT_EQ(printer.write(numberedLines(sheet * 60, 60, 80) + "\f"), PrinterFault::kNone);
    }
    // The pages so far are in a file without a name: no ending of the
    // program (SIGKILL among them) can leave it behind.
    EXPECT_TRUE(names().empty());
  }
  EXPECT_TRUE(names().empty());
}

TEST_F(PdfPrinterTest, ReplacesTheFileWholeAtTheEndOfTheJobAndKeepsItsMode) {
  writeFile(target(), "an earlier listing");
  ::chmod(target().c_str(), 0640);
  const std::time_t made = 1'700'000'000;
  PdfPrinter printer(target().string(), *paperNamed("letter"), made);
  ASSERT_TRUE(printer.present());
  const std::string job = numberedLines(1, 200, 50) + "\f\r\n";
  ASSERT_EQ(printer.write(job), PrinterFault::kNone);
  EXPECT_EQ(readFile(target()), "an earlier listing");  // until the job ends
  ASSERT_EQ(printer.endJob(), PrinterFault::kNone);
  EXPECT_EQ(pdfPages(target(), *paperNamed("letter")), sheetsOf(job));
  const PdfFacts info = pdfFacts(target());
  EXPECT_EQ(info.pages, 4);
  EXPECT_EQ(info.title.rfind("PAGITOR listing, ", 0), 0u) << info.title;
  EXPECT_NE(info.pageSize.find("letter"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(::stat(target().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"listing.pdf"});
}

TEST_F(PdfPrinterTest, AFailedJobLeavesTheFileAsItWasAndNoTemporaryFile) {
  writeFile(target(), "an earlier listing");
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8 * 1024, 8 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    PdfPrinter printer(target().string(), *paperNamed("a4"));
    PrinterFault fault = PrinterFault::kNone;
    for (int sheet = 0; sheet < 100 && fault == PrinterFault::kNone; ++sheet) {
      fault = printer.write(numberedLines(sheet * 60, 60, 80) + "\f");
    }
    const bool sticks = printer.write("more") == fault;
    const PrinterFault ended = printer.endJob();
    ::_exit(fault == PrinterFault::kOutOfPaper && ended == fault && sticks ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(target()), "an earlier listing");
  EXPECT_EQ(names(), std::vector<std::string>{"listing.pdf"});
}

// --- Targets that are not a plain file ---

// One sheet printed on |path|: the printer's faults, present() first.
struct PrintedOn {
  bool present = false;
  PrinterFault written = PrinterFault::kNone;
  PrinterFault ended = PrinterFault::kNone;
};
PrintedOn printOn(const fs::path& path, const std::string& job) {
  PdfPrinter printer(path.string(), *paperNamed("a4"));
  PrintedOn out;
  out.present = printer.present();
  if (!out.present) return out;
  out.written = printer.write(job);
  out.ended = printer.endJob();
  return out;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST_F(PdfPrinterTest, ASymbolicLinkIsWrittenThroughAndTheLinkedFileReplacedInItsFolder) {
  fs::create_directory(folder_ / "real");
  writeFile(folder_ / "real/kept.pdf", "an earlier listing");
  fs::create_symlink("real/kept.pdf", target());         // relative to the link's folder
  fs::create_symlink(target(), folder_ / "second.pdf");  // a link to a link
  const std::string job = numberedLines(1, 40, 60) + "\f\r\n";
  const PrintedOn printed = printOn(folder_ / "second.pdf", job);
  ASSERT_TRUE(printed.present);
  EXPECT_EQ(printed.ended, PrinterFault::kNone);
  EXPECT_TRUE(fs::is_symlink(target()));
  EXPECT_TRUE(fs::is_symlink(folder_ / "second.pdf"));
  EXPECT_EQ(pdfPages(folder_ / "real/kept.pdf"), sheetsOf(job));
  EXPECT_EQ(fs::directory_iterator(folder_ / "real")->path().filename(), "kept.pdf");
  // A link to a file not made yet makes it.
  fs::create_symlink("real/new.pdf", folder_ / "dangling.pdf");
  EXPECT_EQ(printOn(folder_ / "dangling.pdf", job).ended, PrinterFault::kNone);
  EXPECT_EQ(pdfPages(folder_ / "real/new.pdf"), sheetsOf(job));
}

TEST_F(PdfPrinterTest, AHardLinkedTargetKeepsItsLinks) {
  writeFile(target(), "an earlier listing");
  fs::create_hard_link(target(), folder_ / "other.pdf");
  const std::string job = numberedLines(1, 40, 60) + "\f\r\n";
  EXPECT_EQ(printOn(target(), job).ended, PrinterFault::kNone);
  EXPECT_EQ(fs::hard_link_count(target()), 2u);
  EXPECT_EQ(pdfPages(folder_ / "other.pdf"), sheetsOf(job));
}

// A hard-linked target is written in place, and on a disk without the room
// for the new PDF beside the unnamed one it stays as it was: out of paper.
TEST_F(PdfPrinterTest, AHardLinkedTargetWithoutRoomForTheNewPdfStaysAsItWas) {
  const std::string job = numberedLines(1, 300, 80) + "\f\r\n";
  ASSERT_EQ(printOn(folder_ / "sized.pdf", job).ended, PrinterFault::kNone);
  const std::uintmax_t pages = (fs::file_size(folder_ / "sized.pdf") + 4095) / 4096;
  ASSERT_GT(pages, 2u);
  const fs::path disk = folder_ / "disk";
  fs::create_directory(disk);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The unnamed PDF, the earlier listing and a page to spare, on a disk of the child's own.
    const std::string size = "size=" + std::to_string((pages + 2) * 4) + "k";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      ::_exit(125);
    }
    writeFile(disk / "listing.pdf", "an earlier listing");
    fs::create_hard_link(disk / "listing.pdf", disk / "other.pdf");
    const PrintedOn printed = printOn(disk / "listing.pdf", job);
    const bool kept = readFile(disk / "listing.pdf") == "an earlier listing" &&
                      readFile(disk / "other.pdf") == "an earlier listing";
    ::_exit((printed.ended == PrinterFault::kOutOfPaper ? 0 : 1) + (kept ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 125) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "not out of paper";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the target was not kept as it was";
}

TEST_F(PdfPrinterTest, ModesAreNeverWidened) {
  const std::string job = numberedLines(1, 10, 60) + "\f\r\n";
  struct Case {
    mode_t before;
    mode_t after;
  };
  for (const Case c : {Case{04755, 0755}, Case{02750, 0750}, Case{01644, 0644}, Case{0600, 0600}}) {
    writeFile(target(), "an earlier listing");
    ASSERT_EQ(::chmod(target().c_str(), c.before), 0);
    EXPECT_EQ(printOn(target(), job).ended, PrinterFault::kNone);
    EXPECT_EQ(modeOf(target()) & 07777, c.after) << std::oct << c.before;
  }
  // A new file: 0666 less the umask.
  fs::remove(target());
  const mode_t mask = ::umask(027);
  EXPECT_EQ(printOn(target(), job).ended, PrinterFault::kNone);
  ::umask(mask);
  EXPECT_EQ(modeOf(target()) & 07777, 0640u);
}

TEST_F(PdfPrinterTest, AFifoOrADeviceGetsThePdfsBytes) {
  const std::string job = numberedLines(1, 40, 60) + "\f\r\n";
  ASSERT_EQ(::mkfifo(target().c_str(), 0600), 0);
  const int reader = ::open(target().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The job ends once the reader has taken every byte.
  std::atomic<bool> ended = false;
  std::string got;
  std::thread taker([&] {
    for (bool last = false; !last;) {
      last = ended;
      char bytes[65536];
      for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;) {
        got.append(bytes, static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(printOn(target(), job).ended, PrinterFault::kNone);
  ended = true;
  taker.join();
  ::close(reader);
  EXPECT_TRUE(got.starts_with("%PDF-"));
  EXPECT_TRUE(got.ends_with("%%EOF\n"))
      << got.substr(got.size() - std::min<std::size_t>(got.size(), 20));
  EXPECT_TRUE(fs::is_fifo(target()));
  // A link to a device writes into the device; its mode is not touched.
  fs::create_symlink("/dev/null", folder_ / "null.pdf");
  const mode_t nullMode = modeOf("/dev/null");
  EXPECT_EQ(printOn(folder_ / "null.pdf", job).ended, PrinterFault::kNone);
  EXPECT_EQ(modeOf("/dev/null"), nullMode);
  EXPECT_TRUE(fs::is_symlink(folder_ / "null.pdf"));
  // A FIFO nobody reads is no printer.
  ASSERT_EQ(::mkfifo((folder_ / "unread.pdf").c_str(), 0600), 0);
  EXPECT_FALSE(printOn(folder_ / "unread.pdf", job).present);
}

TEST_F(PdfPrinterTest, EveryNameTheHostAllowsCanBePrintedOn) {
  const std::string job = numberedLines(1, 10, 60) + "\f\r\n";
  for (std::size_t length : {5u, 200u, 248u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".pdf";
    EXPECT_EQ(printOn(folder_ / name, job).ended, PrinterFault::kNone) << length;
    EXPECT_EQ(pdfPages(folder_ / name), sheetsOf(job)) << length;
  }
  EXPECT_FALSE(printOn(folder_ / (std::string(252, 'n') + ".pdf"), job).present);
  EXPECT_FALSE(printOn(std::string(64 * 1024, 'n') + ".pdf", job).present);
  std::vector<std::string> left = names();
  EXPECT_EQ(left.size(), 4u);
}

TEST_F(PdfPrinterTest, KeepsOffTheFileBeingRead) {
  writeFile(folder_ / "real.pdf", "%PDF- being listed");
  fs::create_symlink("real.pdf", target());
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "real.pdf").c_str(), &info), 0);
  for (const fs::path& path : {folder_ / "real.pdf", target()}) {
    PdfPrinter printer(path.string(), *paperNamed("a4"));
    EXPECT_FALSE(printer.keepOff(identityOf(info))) << path;
  }
  PdfPrinter other((folder_ / "other.pdf").string(), *paperNamed("a4"));
  EXPECT_TRUE(other.keepOff(identityOf(info)));
}

// --- Listings that fail half-way ---

class FailingListing : public MachineTest {
 protected:
  void SetUp() override {
    std::string program;
    for (int n = 1; n <= 400; ++n)
      program += std::to_string(n * 10) + " PRINT \"LINE\";" + std::to_string(n) + "\r\n";
    host.files.add("PROG.BAS", program + "\x1a");
    host.keys.type(" PROG.BAS\rx");
  }
  /// Runs the listing on |tap| instead of the fake printer.
  void runOn(Tap& tap) {
    machine = std::make_unique<Machine>(
        Host{host.display, host.keys, {&tap, nullptr, nullptr}, host.files, host.clock});
    machine->run();
  }
  /// Checks that the PDF holds whole the sheets of what reached the printer.
  void expectSheetsOf(const Tap& tap, std::size_t atLeast) {
    const std::vector<std::string> sheets = sheetsOf(tap.passed);
    EXPECT_GE(sheets.size(), atLeast);
    const PdfFacts info = pdfFacts(pdf());
    EXPECT_TRUE(info.readable);
    EXPECT_EQ(info.pages, static_cast<int>(sheets.size()));
    EXPECT_EQ(pdfPages(pdf()), sheets);
  }
  fs::path pdf() const { return folder_ / "listing.pdf"; }

  TempFolder folder_{"pagitor-pdf"};
  PdfPrinter printer_{pdf().string(), *paperNamed("a4")};
};

TEST_F(FailingListing, APrinterFaultLeavesAPdfOfTheSheetsPrintedBeforeIt) {
  Tap tap(printer_);
  tap.failAt = 6000;  // on the third page
  runOn(tap);
  EXPECT_EQ(machine->trap.currentErrorCode(), 25);
  EXPECT_EQ(tap.passed.size(), 6000u);
  expectSheetsOf(tap, 3);
}

TEST_F(FailingListing, ADiskFailureLeavesAPdfOfTheSheetsPrintedBeforeIt) {
  host.files.files["PROG.BAS"].failingRecord = 60;
  Tap tap(printer_);
  runOn(tap);
  EXPECT_EQ(machine->trap.currentErrorCode(), 72);
  EXPECT_EQ(row(4), "BAD DISKETTE.") << screenDump();
  expectSheetsOf(tap, 3);
  EXPECT_FALSE(tap.passed.ends_with("\f\r\n"));  // cut off before the end
}

}  // namespace
}  // namespace pagitor::testing
