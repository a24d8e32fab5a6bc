#include "host/sheets/pdf_listing.h"

#include <cstdio>
#include <cstdlib>

namespace pagitor {
namespace {

// |moment| in local time as ISO 8601 with the offset from UTC, as the PDF
// metadata of cairo wants it.
std::string isoDate(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return {};
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long minutes = local.tm_gmtoff / 60;
  if (minutes == 0) return std::string(date) + "Z";
  const auto hours = static_cast<int>(std::labs(minutes) / 60 % 100);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", minutes < 0 ? '-' : '+', hours,
                static_cast<int>(std::labs(minutes) % 60));
  return std::string(date) + zone;
}

}  // namespace

PdfDocument::PdfDocument(const CairoLibrary& cairo, PdfSink sink, const PaperSize& paper,
                         PdfInfo info)
    : cairo_(cairo), sink_(std::move(sink)), info_(std::move(info)), painter_(cairo, paper) {
  piece_.reserve(kPieceBytes);
}

PdfDocument::~PdfDocument() {
  // A document not finished is abandoned: cairo's finishing of the surface
  // as it goes sends nothing more.
  failed_ = true;
  if (cr_ != nullptr) cairo_.cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_.cairo_surface_destroy(surface_);
}

bool PdfDocument::add(const Sheet& sheet) {
  if (failed_ || finished_) return !failed_;
  if (surface_ == nullptr) {
    const PaperSize& paper = painter_.paper();
    surface_ = cairo_.cairo_pdf_surface_create_for_stream(&PdfDocument::take, this, paper.width,
                                                          paper.height);
    cairo_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, info_.title.c_str());
    cairo_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "PAGITOR");
    cairo_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                          isoDate(info_.created).c_str());
    cr_ = cairo_.cairo_create(surface_);
  }
  painter_.paint(cr_, sheet);
  cairo_.cairo_show_page(cr_);
  ++pages_;
  return !failed_;
}

bool PdfDocument::finish() {
  if (finished_) return !failed_;
  finished_ = true;
  if (surface_ == nullptr) return !failed_;
  cairo_.cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_.cairo_surface_finish(surface_);
  if (cairo_.cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) failed_ = true;
  cairo_.cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (!failed_ && !piece_.empty()) send();
  return !failed_;
}

cairo_status_t PdfDocument::take(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PdfDocument*>(closure);
  if (self->failed_) return CAIRO_STATUS_WRITE_ERROR;
  self->piece_.append(reinterpret_cast<const char*>(data), length);
  if (self->piece_.size() >= kPieceBytes && !self->send()) return CAIRO_STATUS_WRITE_ERROR;
  return CAIRO_STATUS_SUCCESS;
}

bool PdfDocument::send() {
  if (!sink_(piece_)) failed_ = true;
  piece_.clear();
  return !failed_;
}

}  // namespace pagitor
