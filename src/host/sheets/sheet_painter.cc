#include "host/sheets/sheet_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "base/cp437.h"

namespace pagitor {
namespace {

constexpr const char* kFamily = "DejaVu Sans Mono";

// What |destroy| destroys, owned.
template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// Font options that keep glyphs where they are placed on every surface.
Owned<cairo_font_options_t> unhintedOptions(const CairoLibrary& cairo) {
  Owned<cairo_font_options_t> options(cairo.cairo_font_options_create(),
                                      cairo.cairo_font_options_destroy);
  cairo.cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo.cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  return options;
}

// A font file and the face in it.
struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
};

// The file of the font that fontconfig matches to |family|, through a
// configuration of our own that is gone again afterwards.
std::optional<FontFile> findFont(const CairoLibrary& cairo, const char* family) {
  const Owned<FcConfig> config(cairo.FcInitLoadConfigAndFonts(), cairo.FcConfigDestroy);
  if (!config) return std::nullopt;
  const Owned<FcPattern> wanted(cairo.FcNameParse(reinterpret_cast<const FcChar8*>(family)),
                                cairo.FcPatternDestroy);
  cairo.FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
  cairo.FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  const Owned<FcPattern> found(cairo.FcFontMatch(config.get(), wanted.get(), &result),
                               cairo.FcPatternDestroy);
  FcChar8* path = nullptr;
  FcChar8* name = nullptr;
  FontFile file;
  if (!found || cairo.FcPatternGetString(found.get(), FC_FILE, 0, &path) != FcResultMatch) {
    return std::nullopt;
  }
  file.path = reinterpret_cast<const char*>(path);
  cairo.FcPatternGetInteger(found.get(), FC_INDEX, 0, &file.index);
  if (cairo.FcPatternGetString(found.get(), FC_FAMILY, 0, &name) == FcResultMatch) {
    file.family = reinterpret_cast<const char*>(name);
  }
  return file;
}

// A FreeType face with the library it was loaded by, for as long as the
// cairo face made of it lives (which may be after the CairoLibrary that
// made it: it keeps FreeType's functions of its own).
struct LoadedFace {
  decltype(&::FT_Done_Face) doneFace;
  decltype(&::FT_Done_FreeType) doneFreeType;
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  ~LoadedFace() {
    if (face != nullptr) doneFace(face);
    if (library != nullptr) doneFreeType(library);
  }
};

const cairo_user_data_key_t kLoadedFaceKey{};

// The cairo face of the font in |file|; null when it cannot be loaded.
cairo_font_face_t* faceOf(const CairoLibrary& cairo, const FontFile& file) {
  auto loaded =
      std::make_unique<LoadedFace>(LoadedFace{cairo.FT_Done_Face, cairo.FT_Done_FreeType});
  if (cairo.FT_Init_FreeType(&loaded->library) != 0 ||
      cairo.FT_New_Face(loaded->library, file.path.c_str(), file.index, &loaded->face) != 0) {
    return nullptr;
  }
  cairo_font_face_t* face = cairo.cairo_ft_font_face_create_for_ft_face(loaded->face, 0);
  if (cairo.cairo_font_face_set_user_data(face, &kLoadedFaceKey, loaded.get(), [](void* data) {
        delete static_cast<LoadedFace*>(data);
      }) != CAIRO_STATUS_SUCCESS) {
    cairo.cairo_font_face_destroy(face);
    return nullptr;
  }
  static_cast<void>(loaded.release());  // the face owns it now
  return face;
}

// Greenbar paper: a band of three lines (half an inch at 6 lines an inch)
// in every six, pale green over white, and at each edge, where the margin
// is half an inch or more, a strip of tractor-feed holes half an inch apart.
constexpr int kBandLines = 3;
constexpr double kHoleStrip = 36;        // the strip at each edge, half an inch
constexpr double kHoleDiameter = 11.25;  // 5/32 inch
constexpr double kHolePitch = 36;        // half an inch
constexpr double kBandAlpha = 0.16;      // green over white: light enough to read through
constexpr double kBandGreen = 0.45;
constexpr double kHoleAlpha = 0.3;

}  // namespace

SheetLayout SheetLayout::on(const PaperSize& paper) {
  SheetLayout layout;
  if (paper.width < kBlockWidth || paper.height < kBlockHeight) {
    layout.scale = std::min((paper.width - 2 * kShrunkMargin) / kBlockWidth,
                            (paper.height - 2 * kShrunkMargin) / kBlockHeight);
  }
  layout.left = (paper.width - kBlockWidth * layout.scale) / 2;
  layout.top = (paper.height - kBlockHeight * layout.scale) / 2;
  return layout;
}

SheetTypeface::SheetTypeface(const CairoLibrary& cairo) : cairo_(cairo) {
  if (const std::optional<FontFile> file = findFont(cairo_, kFamily)) {
    family_ = file->family;
    face_ = faceOf(cairo_, *file);
  }
  if (face_ == nullptr) {
    face_ = cairo_.cairo_toy_font_face_create("monospace", CAIRO_FONT_SLANT_NORMAL,
                                              CAIRO_FONT_WEIGHT_NORMAL);
  }

  // One column is the advance of a glyph at size 1, scaled up.
  cairo_matrix_t unit;
  cairo_.cairo_matrix_init_identity(&unit);
  const Owned<cairo_font_options_t> options = unhintedOptions(cairo_);
  const Owned<cairo_scaled_font_t> font(
      cairo_.cairo_scaled_font_create(face_, &unit, &unit, options.get()),
      cairo_.cairo_scaled_font_destroy);
  cairo_text_extents_t letter;
  cairo_.cairo_scaled_font_text_extents(font.get(), "M", &letter);
  if (letter.x_advance > 0) size_ = SheetLayout::kColumnPitch / letter.x_advance;
  cairo_font_extents_t extents;
  cairo_.cairo_scaled_font_extents(font.get(), &extents);
  // The font's ascent and descent stand evenly about the line.
  baseline_ = (SheetLayout::kLinePitch + (extents.ascent - extents.descent) * size_) / 2;

  for (int byte = 32; byte < 256; ++byte) {
    const std::string character = cp437Utf8(static_cast<std::uint8_t>(byte));
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_.cairo_scaled_font_text_to_glyphs(
            font.get(), 0, 0, character.data(), static_cast<int>(character.size()), &glyphs, &count,
            nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
      glyphs_[byte] = glyphs[0].index;
    }
    cairo_.cairo_glyph_free(glyphs);
  }
}

SheetTypeface::~SheetTypeface() { cairo_.cairo_font_face_destroy(face_); }

SheetPainter::SheetPainter(const CairoLibrary& cairo, const PaperSize& paper)
    : cairo_(cairo), paper_(paper), layout_(SheetLayout::on(paper)), typeface_(cairo) {
  for (int byte = 0; byte < 256; ++byte) utf8_[byte] = cp437Utf8(static_cast<std::uint8_t>(byte));
}

void SheetPainter::paintStock(cairo_t* cr) {
  if (paper_.stock != PaperStock::kGreenbar) return;
  const double linePitch = SheetLayout::kLinePitch * layout_.scale;
  const bool holes = layout_.left >= kHoleStrip;
  const double left = holes ? kHoleStrip : 0;
  const double right = holes ? paper_.width - kHoleStrip : paper_.width;
  // Partly transparent: green on colour, a light grey on an image of ink alone.
  cairo_.cairo_save(cr);
  cairo_.cairo_set_source_rgba(cr, 0, kBandGreen, 0, kBandAlpha);
  for (int line = 0; line < Sheet::kLines; line += 2 * kBandLines) {
    cairo_.cairo_rectangle(cr, left, layout_.top + line * linePitch, right - left,
                           kBandLines * linePitch);
  }
  cairo_.cairo_fill(cr);
  if (holes) {
    cairo_.cairo_set_source_rgba(cr, 0, 0, 0, kHoleAlpha);
    // Half an inch apart, in step with the bands, down the whole sheet.
    const double pitch = kHolePitch * layout_.scale;
    double first = layout_.top + kBandLines * linePitch / 2;
    while (first - pitch > kHoleDiameter / 2) first -= pitch;
    for (double y = first; y + kHoleDiameter / 2 < paper_.height; y += pitch) {
      for (double x : {kHoleStrip / 2, paper_.width - kHoleStrip / 2}) {
        cairo_.cairo_new_sub_path(cr);
        cairo_.cairo_arc(cr, x, y, kHoleDiameter / 2, 0, 2 * M_PI);
      }
    }
    cairo_.cairo_fill(cr);
  }
  cairo_.cairo_restore(cr);
}

void SheetPainter::paint(cairo_t* cr, const Sheet& sheet) {
  paintStock(cr);
  text_.clear();
  clusters_.clear();
  characters_.clear();
  struckOver_.clear();
  for (int line = 0; line < Sheet::kLines; ++line) {
    const double y = line * SheetLayout::kLinePitch + typeface_.baseline();
    for (int column = 0; column < sheet.length(line); ++column) {
      const double x = column * SheetLayout::kColumnPitch;
      const std::span<const std::uint8_t> strikes = sheet.strikes(line, column);
      const std::uint8_t last = strikes.empty() ? ' ' : strikes.back();
      text_.push_back({typeface_.glyph(last), x, y});
      characters_ += utf8_[last];
      clusters_.push_back({static_cast<int>(utf8_[last].size()), 1});
      for (std::size_t i = 0; i + 1 < strikes.size(); ++i) {
        struckOver_.push_back({typeface_.glyph(strikes[i]), x, y});
      }
    }
  }
  if (text_.empty()) return;
  cairo_.cairo_save(cr);
  cairo_.cairo_translate(cr, layout_.left, layout_.top);
  cairo_.cairo_scale(cr, layout_.scale, layout_.scale);
  cairo_.cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_.cairo_set_font_face(cr, typeface_.face());
  cairo_.cairo_set_font_size(cr, typeface_.size());
  const Owned<cairo_font_options_t> options = unhintedOptions(cairo_);
  cairo_.cairo_set_font_options(cr, options.get());
  cairo_.cairo_show_text_glyphs(cr, characters_.data(), static_cast<int>(characters_.size()),
                                text_.data(), static_cast<int>(text_.size()), clusters_.data(),
                                static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
  if (!struckOver_.empty()) {
    // Shapes, not text: a reader of the text takes each cell's last glyph.
    cairo_.cairo_new_path(cr);
    cairo_.cairo_glyph_path(cr, struckOver_.data(), static_cast<int>(struckOver_.size()));
    cairo_.cairo_fill(cr);
  }
  cairo_.cairo_restore(cr);
}

SheetRaster::SheetRaster(const CairoLibrary& cairo, const PaperSize& paper, double dotsPerInchX,
                         double dotsPerInchY)
    : cairo_(cairo),
      painter_(cairo, paper),
      scaleX_(dotsPerInchX / 72),
      scaleY_(dotsPerInchY / 72),
      width_(static_cast<int>(std::lround(paper.width * scaleX_))),
      height_(static_cast<int>(std::lround(paper.height * scaleY_))) {}

cairo_surface_t* SheetRaster::draw(const Sheet& sheet, cairo_format_t format) {
  cairo_surface_t* surface = cairo_.cairo_image_surface_create(format, width_, height_);
  cairo_t* cr = cairo_.cairo_create(surface);
  if (format != CAIRO_FORMAT_A8) {
    cairo_.cairo_set_source_rgb(cr, 1, 1, 1);  // white paper
    cairo_.cairo_paint(cr);
  }
  cairo_.cairo_scale(cr, scaleX_, scaleY_);
  painter_.paint(cr, sheet);
  cairo_.cairo_destroy(cr);
  cairo_.cairo_surface_flush(surface);
  if (cairo_.cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return surface;
  cairo_.cairo_surface_destroy(surface);
  return nullptr;
}

template <class Image, class Take>
Image SheetRaster::imageOf(cairo_surface_t* surface, int bytesPerPixel, Take take) {
  Image image;
  if (surface == nullptr) return image;
  image.width = width_;
  image.height = height_;
  image.pixels.resize(static_cast<std::size_t>(bytesPerPixel) * static_cast<std::size_t>(width_) *
                      static_cast<std::size_t>(height_));
  const unsigned char* data = cairo_.cairo_image_surface_get_data(surface);
  const int stride = cairo_.cairo_image_surface_get_stride(surface);
  std::uint8_t* pixel = image.pixels.data();
  for (int y = 0; y < height_; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width_; ++x) pixel = take(row, x, pixel);
  }
  cairo_.cairo_surface_destroy(surface);
  return image;
}

GreyImage SheetRaster::render(const Sheet& sheet) {
  // The surface holds how much ink covers each pixel; paper is white.
  return imageOf<GreyImage>(draw(sheet, CAIRO_FORMAT_A8), 1,
                            [](const unsigned char* row, int x, std::uint8_t* pixel) {
                              *pixel = static_cast<std::uint8_t>(255 - row[x]);
                              return pixel + 1;
                            });
}

ColourImage SheetRaster::renderInColour(const Sheet& sheet) {
  // Each pixel a 32-bit word in the machine's order: unused, red, green, blue.
  return imageOf<ColourImage>(
      draw(sheet, CAIRO_FORMAT_RGB24), 3, [](const unsigned char* row, int x, std::uint8_t* pixel) {
        std::uint32_t word = 0;
        std::memcpy(&word, row + 4 * static_cast<std::ptrdiff_t>(x), sizeof word);
        pixel[0] = static_cast<std::uint8_t>(word >> 16);
        pixel[1] = static_cast<std::uint8_t>(word >> 8);
        pixel[2] = static_cast<std::uint8_t>(word);
        return pixel + 3;
      });
}

}  // namespace pagitor
