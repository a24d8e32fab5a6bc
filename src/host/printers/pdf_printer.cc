#include "host/printers/pdf_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace pagitor {
namespace {

// A title that says what the file is and when it was printed.
std::string titleAt(std::time_t moment) {
  std::tm local{};
  char when[32] = "";
  if (localtime_r(&moment, &local) != nullptr) {
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  }
  return std::string("PAGITOR listing, ") + when;
}

// The mode of a new file as open() would make it under the umask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A value's option of the paper's stock, "listing.pdf?paper=greenbar".
constexpr std::string_view kPaperOption = "?paper=";

// |value| without its paper option.
std::string_view withoutPaperOption(std::string_view value) {
  return value.substr(0, value.rfind(kPaperOption));
}

}  // namespace

bool namesPdfFile(std::string_view value) {
  value = withoutPaperOption(value);
  constexpr std::string_view kSuffix = ".pdf";
  if (value.size() < kSuffix.size()) return false;
  const std::string_view tail = value.substr(value.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

PdfPrinter::PdfPrinter(std::string path, PaperSize paper, std::time_t created)
    : path_(std::move(path)), paper_(std::move(paper)), created_(created) {
  if (const std::size_t option = path_.rfind(kPaperOption); option != std::string::npos) {
    paper_.stock = paperStockNamed(std::string_view(path_).substr(option + kPaperOption.size()))
                       .value_or(PaperStock::kPlain);
    path_.resize(option);
  }
  folder_ = std::filesystem::path(path_).parent_path().string();
  if (folder_.empty()) folder_ = ".";
}

PdfPrinter::~PdfPrinter() {
  listing_.reset();
  if (!ended_) discard();
}

bool PdfPrinter::present() {
  if (!cairo_.loaded()) return false;
  struct stat info {};
  if (::stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (::faccessat(AT_FDCWD, folder_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  return ::stat(path_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

PrinterFault PdfPrinter::write(std::string_view bytes) {
  if (fault_ != PrinterFault::kNone || ended_) return fault_;
  if (!listing_) {
    if (!cairo_.loaded()) return fault_ = PrinterFault::kIoError;  // a printer not present
    listing_ = makePdfDocument([this](std::string_view piece) { return store(piece); }, paper_,
                               PdfInfo{titleAt(created_), created_}, cairo_);
  }
  if (!listing_->write(bytes) && fault_ == PrinterFault::kNone) fault_ = PrinterFault::kIoError;
  return fault_;
}

PrinterFault PdfPrinter::endJob() {
  if (ended_) return fault_;
  ended_ = true;
  if (listing_ && fault_ == PrinterFault::kNone) {
    if (!listing_->finish() && fault_ == PrinterFault::kNone) fault_ = PrinterFault::kIoError;
    if (fault_ == PrinterFault::kNone && fd_ >= 0) replaceTarget();
  }
  if (fault_ != PrinterFault::kNone) discard();
  return fault_;
}

bool PdfPrinter::store(std::string_view piece) {
  if (fd_ < 0 && !makeTemporary()) return false;
  while (!piece.empty()) {
    const ssize_t written = ::write(fd_, piece.data(), piece.size());
    if (written > 0) {
      piece.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR) {
      return failWith(errno);
    }
  }
  return true;
}

bool PdfPrinter::makeTemporary() {
  const std::string name = std::filesystem::path(path_).filename().string();
  std::string pattern = folder_ + "/." + name + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return failWith(errno);
  temporary_ = std::move(pattern);
  return true;
}

bool PdfPrinter::replaceTarget() {
  // The target keeps its mode; a new one gets what open() would give it.
  struct stat target {};
  const mode_t mode =
      ::stat(path_.c_str(), &target) == 0 ? (target.st_mode & 07777) : newFileMode();
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) return failWith(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return failWith(errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return failWith(errno);
  temporary_.clear();
  return true;
}

bool PdfPrinter::failWith(int error) {
  if (fault_ == PrinterFault::kNone) {
    // No room on the disk, in the quota or under the file-size limit is
    // out of paper, as for a spool file.
    fault_ = error == ENOSPC || error == EDQUOT || error == EFBIG ? PrinterFault::kOutOfPaper
                                                                  : PrinterFault::kIoError;
  }
  return false;
}

void PdfPrinter::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace pagitor
