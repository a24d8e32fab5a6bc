#ifndef PAGITOR_HOST_SHEETS_SHEET_PAINTER_H_
#define PAGITOR_HOST_SHEETS_SHEET_PAINTER_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/libs/cairo_library.h"
#include "host/sheets/paper_model.h"
#include "host/sheets/paper_size.h"

namespace pagitor {

/// Where the 80 x 66 block of a sheet stands on the paper, in points.
struct SheetLayout {
  static constexpr double kColumnPitch = 7.2;  ///< 10 columns an inch
  static constexpr double kLinePitch = 12;     ///< 6 lines an inch
  static constexpr double kBlockWidth = Sheet::kColumns * kColumnPitch;
  static constexpr double kBlockHeight = Sheet::kLines * kLinePitch;
  /// The margin all round on paper too small for the block at its own size.
  static constexpr double kShrunkMargin = 18;

  double left = 0;   ///< the block's left edge
  double top = 0;    ///< the block's top edge
  double scale = 1;  ///< 1: columns and lines at their pitch

  /// The block at its own size in the middle of |paper| (even margins);
  /// scaled down to fit within margins of kShrunkMargin on smaller paper.
  static SheetLayout on(const PaperSize& paper);
};

/// The typeface of the sheets: DejaVu Sans Mono, found through fontconfig
/// (its nearest match where that is missing), at the size at which every
/// glyph is one column wide.
class SheetTypeface {
 public:
  /// The typeface, loaded through |cairo| (loaded, and outliving it).
  explicit SheetTypeface(const CairoLibrary& cairo);
  /// Lets go of the face.
  ~SheetTypeface();
  SheetTypeface(const SheetTypeface&) = delete;
  SheetTypeface& operator=(const SheetTypeface&) = delete;

  /// The face, for cairo_set_font_face().
  cairo_font_face_t* face() const { return face_; }
  /// The family of the font fontconfig found.
  const std::string& family() const { return family_; }
  /// The size, in points, at which a glyph's advance is one column.
  double size() const { return size_; }
  /// How far below the top of a line its baseline lies, in points.
  double baseline() const { return baseline_; }
  /// The font's glyph for the PC character set's |byte|; 0 when it has none.
  unsigned long glyph(std::uint8_t byte) const { return glyphs_[byte]; }

 private:
  const CairoLibrary& cairo_;
  cairo_font_face_t* face_ = nullptr;
  std::string family_;
  double size_ = 12;
  double baseline_ = 10;
  std::array<unsigned long, 256> glyphs_{};
};

/// Draws sheets with cairo: each line as real text (every cell's last
/// glyph, blanks between), the glyphs struck before the last one in a cell
/// as shapes over it, all in black; on greenbar paper over its bands and
/// beside its holes, drawn as shapes.
class SheetPainter {
 public:
  /// A painter for sheets on |paper| that draws through |cairo| (loaded,
  /// and outliving it).
  SheetPainter(const CairoLibrary& cairo, const PaperSize& paper);

  /// Draws |sheet| through |cr|, whose user space is the paper in points.
  void paint(cairo_t* cr, const Sheet& sheet);
  /// Draws the paper's stock through |cr|: nothing for plain paper.
  void paintStock(cairo_t* cr);
  /// The paper.
  const PaperSize& paper() const { return paper_; }
  /// Where the block stands on the paper.
  const SheetLayout& layout() const { return layout_; }
  /// The typeface.
  const SheetTypeface& typeface() const { return typeface_; }

 private:
  const CairoLibrary& cairo_;
  PaperSize paper_;
  SheetLayout layout_;
  SheetTypeface typeface_;
  std::array<std::string, 256> utf8_;
  // Kept from sheet to sheet, so that painting allocates nothing.
  std::vector<cairo_glyph_t> text_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string characters_;
  std::vector<cairo_glyph_t> struckOver_;
};

/// An 8-bit grey image: 0 black, 255 white; rows top to bottom, |width|
/// bytes each.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  /// The pixel at column |x|, row |y| (0-based).
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

/// An 8-bit RGB image: three bytes a pixel (red, green, blue; 255 255 255
/// white); rows top to bottom.
struct ColourImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  /// The three bytes of the pixel at column |x|, row |y| (0-based).
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x));
  }
};

/// Sheets as images of the paper at a resolution, drawn as the PDF draws
/// them, for printers that take raster pages: in grey, or in colour.
class SheetRaster {
 public:
  /// Images of |paper| at |dotsPerInchX| x |dotsPerInchY|, drawn through
  /// |cairo| (loaded, and outliving it).
  SheetRaster(const CairoLibrary& cairo, const PaperSize& paper, double dotsPerInchX,
              double dotsPerInchY);

  /// The image of |sheet| in grey: greenbar paper's bands light grey.
  GreyImage render(const Sheet& sheet);
  /// The image of |sheet| in colour: greenbar paper's bands pale green.
  ColourImage renderInColour(const Sheet& sheet);

 private:
  /// |sheet| drawn on a new image surface of |format| (on white paper where
  /// the format has colour); null when cairo failed.
  cairo_surface_t* draw(const Sheet& sheet, cairo_format_t format);
  /// The image of a drawn |surface| (which it destroys), |bytesPerPixel| a
  /// pixel, each taken from its row by |take|; empty for none.
  template <class Image, class Take>
  Image imageOf(cairo_surface_t* surface, int bytesPerPixel, Take take);

  const CairoLibrary& cairo_;
  SheetPainter painter_;
  double scaleX_;
  double scaleY_;
  int width_;
  int height_;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_SHEETS_SHEET_PAINTER_H_
