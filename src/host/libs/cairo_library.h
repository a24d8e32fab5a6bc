#ifndef PAGITOR_HOST_LIBS_CAIRO_LIBRARY_H_
#define PAGITOR_HOST_LIBS_CAIRO_LIBRARY_H_

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "host/libs/shared_library.h"

namespace pagitor {

// The functions of cairo that draw the sheets.
// clang-format off
#define PAGITOR_CAIRO_FUNCTIONS(X) \
  X(cairo_arc) \
  X(cairo_create) \
  X(cairo_destroy) \
  X(cairo_fill) \
  X(cairo_font_face_destroy) \
  X(cairo_font_face_set_user_data) \
  X(cairo_font_options_create) \
  X(cairo_font_options_destroy) \
  X(cairo_font_options_set_hint_metrics) \
  X(cairo_font_options_set_hint_style) \
  X(cairo_ft_font_face_create_for_ft_face) \
  X(cairo_glyph_free) \
  X(cairo_glyph_path) \
  X(cairo_image_surface_create) \
  X(cairo_image_surface_get_data) \
  X(cairo_image_surface_get_stride) \
  X(cairo_matrix_init_identity) \
  X(cairo_new_path) \
  X(cairo_new_sub_path) \
  X(cairo_paint) \
  X(cairo_pdf_surface_create_for_stream) \
  X(cairo_pdf_surface_set_metadata) \
  X(cairo_rectangle) \
  X(cairo_restore) \
  X(cairo_save) \
  X(cairo_scale) \
  X(cairo_scaled_font_create) \
  X(cairo_scaled_font_destroy) \
  X(cairo_scaled_font_extents) \
  X(cairo_scaled_font_text_extents) \
  X(cairo_scaled_font_text_to_glyphs) \
  X(cairo_set_font_face) \
  X(cairo_set_font_options) \
  X(cairo_set_font_size) \
  X(cairo_set_source_rgb) \
  X(cairo_set_source_rgba) \
  X(cairo_show_page) \
  X(cairo_show_text_glyphs) \
  X(cairo_surface_destroy) \
  X(cairo_surface_finish) \
  X(cairo_surface_flush) \
  X(cairo_surface_status) \
  X(cairo_toy_font_face_create) \
  X(cairo_translate)

// The functions of fontconfig that find the sheets' font.
#define PAGITOR_FONTCONFIG_FUNCTIONS(X) \
  X(FcConfigDestroy) \
  X(FcConfigSubstitute) \
  X(FcDefaultSubstitute) \
  X(FcFontMatch) \
  X(FcInitLoadConfigAndFonts) \
  X(FcNameParse) \
  X(FcPatternDestroy) \
  X(FcPatternGetInteger) \
  X(FcPatternGetString)

// The functions of FreeType that load it.
#define PAGITOR_FREETYPE_FUNCTIONS(X) \
  X(FT_Done_Face) \
  X(FT_Done_FreeType) \
  X(FT_Init_FreeType) \
  X(FT_New_Face)
// clang-format on

/// cairo (libcairo.so.2), with the fontconfig (libfontconfig.so.1) and
/// FreeType (libfreetype.so.6) it draws text with, loaded when a printer
/// that draws sheets (a PDF file, a network printer that takes PDF or
/// raster pages) is made rather than with the program: a run that prints
/// on a file never maps them, nor the twenty libraries they bring. Once
/// loaded they stay for the rest of the run.
class CairoLibrary {
 public:
  /// Loads the libraries and finds their functions.
  CairoLibrary();

  /// Whether the libraries and every function were found.
  bool loaded() const { return loaded_; }

  PAGITOR_CAIRO_FUNCTIONS(PAGITOR_FUNCTION_MEMBER)
  PAGITOR_FONTCONFIG_FUNCTIONS(PAGITOR_FUNCTION_MEMBER)
  PAGITOR_FREETYPE_FUNCTIONS(PAGITOR_FUNCTION_MEMBER)

 private:
  bool loaded_ = false;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_LIBS_CAIRO_LIBRARY_H_
