/*
 * Turns the two font files embedded in the program into cairo font faces. The macro places each
 * file between a start and an end symbol, `load` passes that range to FreeType and wraps the
 * resulting face for cairo, and `fonts` does this on its first call and then hands out the same
 * pair.
 */
#include "cloud/exports/fonts.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <stdexcept>
#include <string>

// The font files are placed in the read-only data of the program at build time
// (TESSARAY_GEIST_REGULAR and TESSARAY_GEIST_SEMIBOLD are their paths).
#define TX_EMBED(name, path)                     \
  asm(".section .rodata\n"                       \
      ".balign 16\n"                             \
      ".global " #name "_start\n" #name          \
      "_start:\n"                                \
      ".incbin \"" path                          \
      "\"\n"                                     \
      ".global " #name "_end\n" #name            \
      "_end:\n"                                  \
      ".byte 0\n"                                \
      ".previous\n");                            \
  extern "C" const unsigned char name##_start[]; \
  extern "C" const unsigned char name##_end[];

// The first argument becomes the prefix of the symbols used by `fonts` below, and the path must be
// a string literal because it is joined into the assembler text.
TX_EMBED(tx_geist_regular, TESSARAY_GEIST_REGULAR)
TX_EMBED(tx_geist_semibold, TESSARAY_GEIST_SEMIBOLD)

namespace tessaray::cloud::exports {
namespace {

cairo_font_face_t* load(FT_Library library, const unsigned char* start, const unsigned char* end) {
  FT_Face face = nullptr;
  // FreeType reads from this memory without copying it, so the bytes must outlive the face; data
  // embedded in the program does.
  if (FT_New_Memory_Face(library, start, static_cast<FT_Long>(end - start), 0, &face) != 0)
    throw std::runtime_error("the built-in font could not be read");
  cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
  // Cairo returns an error object instead of null on failure, so the status has to be asked for.
  if (cairo_font_face_status(cairo_face) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("the built-in font could not be used");
  return cairo_face;  // kept (with its FreeType face) for the life of the process
}

}  // namespace

const Fonts& fonts() {
  // The language runs this initialiser once even when several threads arrive together. If it
  // throws, the next call tries again.
  static const Fonts loaded = [] {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType could not start");
    return Fonts{load(library, tx_geist_regular_start, tx_geist_regular_end),
                 load(library, tx_geist_semibold_start, tx_geist_semibold_end)};
  }();
  return loaded;
}

}  // namespace tessaray::cloud::exports
