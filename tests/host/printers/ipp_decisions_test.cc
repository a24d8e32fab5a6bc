// What an IPP printer's answers mean for the port: its state, a job's
// state, the form of the document, the raster form and the job's name.
// (The transport itself meets real servers in tests/net.)

#include "host/printers/ipp_decisions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pagitor {
namespace {

constexpr int kIdle = 3, kProcessing = 4, kStopped = 5;

TEST(FaultFromPrinterState, ReadsTheReasonsAsThePcStatus) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    PrinterFault fault;
  };
  const std::vector<Case> cases = {
      {kIdle, {"none"}, PrinterFault::kNone},
      {kProcessing, {}, PrinterFault::kNone},
      {kIdle, {"media-empty-error"}, PrinterFault::kOutOfPaper},
      {kIdle, {"media-empty"}, PrinterFault::kOutOfPaper},
      {kIdle, {"media-needed-error"}, PrinterFault::kOutOfPaper},
      {kIdle, {"media-needed"}, PrinterFault::kOutOfPaper},
      {kIdle, {"media-empty-warning"}, PrinterFault::kNone},
      {kIdle, {"media-empty-report"}, PrinterFault::kNone},
      {kIdle, {"media-jam-error"}, PrinterFault::kIoError},
      {kIdle, {"media-jam"}, PrinterFault::kIoError},
      {kIdle, {"door-open"}, PrinterFault::kIoError},
      {kIdle, {"cover-open-error"}, PrinterFault::kIoError},
      {kIdle, {"input-tray-missing-error"}, PrinterFault::kIoError},
      {kIdle, {"output-area-full-error"}, PrinterFault::kIoError},
      {kIdle, {"marker-supply-empty-error"}, PrinterFault::kIoError},
      {kIdle, {"toner-empty-error"}, PrinterFault::kIoError},  // any other -error
      {kIdle, {"toner-empty"}, PrinterFault::kNone},           // ... but only with the suffix
      {kIdle, {"toner-low-warning", "cups-waiting-for-job-completed"}, PrinterFault::kNone},
      {kIdle, {"offline-report"}, PrinterFault::kTimeout},
      {kIdle, {"connecting-to-device"}, PrinterFault::kTimeout},
      {kIdle, {"paused"}, PrinterFault::kTimeout},
      {kStopped, {"none"}, PrinterFault::kTimeout},
      // The more serious wins: out of paper, then an I/O error, then a time-out.
      {kStopped, {"media-jam-error"}, PrinterFault::kIoError},
      {kStopped, {"media-jam-error", "media-empty-error"}, PrinterFault::kOutOfPaper},
      {kIdle, {"offline-report", "cover-open-error"}, PrinterFault::kIoError},
  };
  for (const Case& c : cases) {
    std::string said;
    for (const std::string& reason : c.reasons) said += reason + " ";
    EXPECT_EQ(faultFromPrinterState(c.state, c.reasons), c.fault) << c.state << ": " << said;
  }
}

TEST(WorseFault, RanksAsThePcStatusTests) {
  const PrinterFault order[] = {PrinterFault::kNone, PrinterFault::kTimeout, PrinterFault::kIoError,
                                PrinterFault::kOutOfPaper};
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = 0; b < 4; ++b) {
      EXPECT_EQ(worseFault(order[a], order[b]), order[std::max(a, b)]) << a << " " << b;
    }
  }
}

TEST(ProgressFromJobState, EndsAtTheJobsEnd) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    bool done;
    PrinterFault fault;
  };
  const std::vector<Case> cases = {
      {3, {"none"}, false, PrinterFault::kNone},          // pending
      {4, {"job-incoming"}, false, PrinterFault::kNone},  // held while it comes
      {4, {"job-hold-until-specified"}, false, PrinterFault::kTimeout},
      {4, {"cups-held-for-authentication"}, false, PrinterFault::kIoError},
      {5, {"job-printing"}, false, PrinterFault::kNone},        // processing
      {6, {"printer-stopped"}, false, PrinterFault::kTimeout},  // processing-stopped
      {7, {"job-canceled-by-user"}, true, PrinterFault::kIoError},
      {8, {"aborted-by-system"}, true, PrinterFault::kIoError},
      {9, {"job-completed-successfully"}, true, PrinterFault::kNone},
      // A state no printer should report: the end of the job's look decides.
      {99, {"none"}, false, PrinterFault::kNone},
      {0, {}, false, PrinterFault::kNone},
  };
  for (const Case& c : cases) {
    const JobProgress progress = progressFromJobState(c.state, c.reasons);
    EXPECT_EQ(progress.done, c.done) << c.state;
    EXPECT_EQ(progress.fault, c.fault) << c.state;
  }
}

TEST(ChooseDocumentFormat, SheetsWherePossibleTheStreamForLinePrinters) {
  const std::vector<std::string> everything = {"application/octet-stream", "application/pdf",
                                               "application/vnd.cups-raw", "image/pwg-raster",
                                               "text/plain"};
  struct Case {
    std::vector<std::string> supported;
    std::string makeAndModel;
    bool rawAsked;
    DocumentKind kind;
    std::string type;
  };
  const std::vector<Case> cases = {
      {everything, "HP LaserJet", false, DocumentKind::kPdf, "application/pdf"},
      {{"image/pwg-raster", "image/urf", "application/octet-stream"},
       "",
       false,
       DocumentKind::kPwgRaster,
       "image/pwg-raster"},
      {{"application/octet-stream", "text/plain"}, "", false, DocumentKind::kRaw, "text/plain"},
      {{"application/octet-stream"}, "", false, DocumentKind::kRaw, "application/octet-stream"},
      // A queue without a driver lists what the scheduler converts; its printer takes bytes.
      {everything, "Local Raw Printer", false, DocumentKind::kRaw, "application/vnd.cups-raw"},
      {everything, "HP LaserJet", true, DocumentKind::kRaw, "application/vnd.cups-raw"},
      {{"application/pdf", "text/plain"}, "", true, DocumentKind::kRaw, "text/plain"},
      {{"image/jpeg", "image/urf"}, "", false, DocumentKind::kNone, ""},
      {{"application/pdf"}, "", true, DocumentKind::kNone, ""},
  };
  for (const Case& c : cases) {
    const DocumentFormat format = chooseDocumentFormat(c.supported, c.makeAndModel, c.rawAsked);
    EXPECT_EQ(format.kind, c.kind) << c.makeAndModel << " " << c.supported.front();
    EXPECT_EQ(format.mimeType, c.type) << c.makeAndModel << " " << c.supported.front();
  }
}

TEST(ChooseRasterForm, NearestTo300DotsAndGreyFirst) {
  EXPECT_EQ(chooseRasterForm({}, {}).dotsPerInchX, 300);
  EXPECT_EQ(chooseRasterForm({{600, 600}, {300, 300}}, {"black_1", "sgray_8"}).type, "sgray_8");
  const RasterForm low = chooseRasterForm({{150, 150}, {600, 600}}, {"srgb_8", "black_1"});
  EXPECT_EQ(low.dotsPerInchX, 150);
  EXPECT_EQ(low.type, "black_1");
  const RasterForm wide = chooseRasterForm({{600, 300}, {1200, 1200}}, {"srgb_8"});
  EXPECT_EQ(wide.dotsPerInchX, 600);
  EXPECT_EQ(wide.dotsPerInchY, 300);
  EXPECT_EQ(wide.type, "srgb_8");
  EXPECT_FALSE(wide.colour);
  // Sheets in colour: RGB drawn in colour first, where the printer takes it.
  const std::vector<std::string> all = {"black_1", "sgray_8", "srgb_8"};
  EXPECT_EQ(chooseRasterForm({}, all, true).type, "srgb_8");
  EXPECT_TRUE(chooseRasterForm({}, all, true).colour);
  EXPECT_EQ(chooseRasterForm({}, all).type, "sgray_8");
  EXPECT_FALSE(chooseRasterForm({}, all).colour);
  EXPECT_EQ(chooseRasterForm({}, {"black_1", "sgray_8"}, true).type, "sgray_8");
  EXPECT_FALSE(chooseRasterForm({}, {"black_1", "sgray_8"}, true).colour);
}

TEST(MonochromeAsked, ByThePrintColourModeOfBlackAlone) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  EXPECT_FALSE(monochromeAsked({}));
  EXPECT_FALSE(monochromeAsked(Options{{"sides", "one-sided"}}));
  EXPECT_FALSE(monochromeAsked(Options{{"print-color-mode", "color"}}));
  EXPECT_FALSE(monochromeAsked(Options{{"print-color-mode", "auto"}}));
  for (const char* mode : {"monochrome", "process-monochrome", "bi-level", "process-bi-level"}) {
    EXPECT_TRUE(monochromeAsked(Options{{"media", "a4"}, {"print-color-mode", mode}})) << mode;
  }
}

TEST(JobNameFor, NamesTheJobAfterTheFirstLinePrinted) {
  const std::time_t when = 1'798'128'924;  // a moment of 24 December 2026
  struct Case {
    std::string firstBytes;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"Dec 24, 2026     16:15:24     HELLO.BAS                              PAGE  1 \r\n\r\n10",
       "PAGITOR listing Dec 24, 2026 16:15:24 HELLO.BAS"},
      {"Dec 24, 2026     16:15:24     PAGE.BAS                               PAGE  12 \r\n",
       "PAGITOR listing Dec 24, 2026 16:15:24 PAGE.BAS"},
      // A name of PC characters, in UTF-8; control bytes left out.
      {"Dec 24, 2026     16:15:24     \x9c\x81\x07.BAS\r\n",
       "PAGITOR listing Dec 24, 2026 16:15:24 \xc2\xa3\xc3\xbc.BAS"},
  };
  for (const Case& c : cases) EXPECT_EQ(jobNameFor(c.firstBytes, when), c.name);
  // Nothing on the first line: the moment of the job.
  EXPECT_EQ(jobNameFor("\r\n", when).substr(0, 18), "PAGITOR listing 20");
  // Never longer than IPP takes, and cut between characters.
  const std::string name = jobNameFor(std::string(300, '\xb0'), when);
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.size() % 3, 16u % 3);  // "PAGITOR listing " and 3-byte glyphs
}

}  // namespace
}  // namespace pagitor
