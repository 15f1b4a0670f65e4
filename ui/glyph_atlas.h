#pragma once
// GlyphAtlas: the glyphs of a font rasterised once into a one-channel bitmap laid out so that it
// can be mipmapped. Panel text is shown far smaller than it is baked (a few screen pixels tall
// on the desktop), so it is read from the lower mip levels; there each texel averages a square
// of 2^level texels of the bitmap, and a glyph packed tight against its neighbours would take
// some of their ink. Here every glyph sits in a cell of its own, aligned to kCellAlign texels
// with kGlyphPadding empty texels around the glyph, so no texel of levels 0 to kMipLevels - 1
// covers two glyphs and no bilinear tap made near a quad's edge reaches a neighbour's ink.
//
// A glyph's quad reaches kQuadMargin texels past its box into that padding. A thin stem
// (the 'i' of "Mirror") can be narrower than a screen pixel when the text is small; its quad
// alone might then cover no pixel centre and the letter would vanish. With the margin the quad
// is wide enough to be drawn, and the mip levels spread the stem's ink over it as grey.
#include <cstdint>
#include <string>
#include <vector>

#include <stb_truetype.h>

struct GlyphAtlas {
  static constexpr int kMipLevels = 5;
  static constexpr int kCellAlign = 1 << (kMipLevels - 1);
  static constexpr int kGlyphPadding = kCellAlign;
  static constexpr int kQuadMargin = kCellAlign / 2;

  int32_t width = 0;
  int32_t height = 0;  // a multiple of kCellAlign
  std::vector<uint8_t> pixels;  // width x height, row by row
  // Per character, in stb_truetype's baked form: the quad's texels (glyph box plus the margin),
  // its offset from the pen in font pixels and the advance.
  std::vector<stbtt_bakedchar> glyphs;
  // Font pixels from the pen's baseline to the top and the bottom of each glyph's own box,
  // without the margin (y down).
  std::vector<int> boxTop, boxBottom;
};

// Rasterises characters firstChar .. firstChar + charCount - 1 of a font that stb_truetype has
// accepted (and that has been checked for baking) at pixelHeight into an atlas width texels
// wide and at most maxHeight tall. False, with the reason in *error, when a glyph's cell is
// wider than the atlas or the cells do not fit maxHeight.
bool BakeGlyphAtlas(const stbtt_fontinfo& font, float pixelHeight, int firstChar, int charCount,
                    int width, int maxHeight, GlyphAtlas* atlas, std::string* error);
