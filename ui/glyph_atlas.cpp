/*
 * Packs glyphs into the mip-friendly atlas by shelf packing. Cells go left to right along a shelf,
 * and a cell that would overrun the width starts a new shelf below the tallest cell of the current
 * one. Each glyph is rasterised straight into the shared pixel buffer at its padded position, and
 * its quad and box are recorded per character. At the end the buffer is trimmed to the rows used.
 */
#include "ui/glyph_atlas.h"

#include <algorithm>

namespace {

// Rounds up to a multiple of kCellAlign (16); for example, 42 becomes 48. Because every cell size
// and position is such a multiple, every cell starts on a 16-texel boundary.
int RoundUpToCell(int n) {
  return (n + GlyphAtlas::kCellAlign - 1) / GlyphAtlas::kCellAlign * GlyphAtlas::kCellAlign;
}

}  // namespace

bool BakeGlyphAtlas(const stbtt_fontinfo& font, float pixelHeight, int firstChar, int charCount,
                    int width, int maxHeight, GlyphAtlas* atlas, std::string* error) {
  constexpr int kPad = GlyphAtlas::kGlyphPadding;
  constexpr int kMargin = GlyphAtlas::kQuadMargin;
  const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
  atlas->width = width;
  atlas->height = 0;
  // Allocated at the full maxHeight so glyphs can be drawn in place, then trimmed once the used
  // height is known; a negative maxHeight gives an empty buffer.
  atlas->pixels.assign(size_t(width) * size_t(std::max(maxHeight, 0)), 0);
  atlas->glyphs.assign(size_t(charCount), stbtt_bakedchar{});
  atlas->boxTop.assign(size_t(charCount), 0);
  atlas->boxBottom.assign(size_t(charCount), 0);

  // Shelves of cells, left to right, top to bottom.
  int cellX = 0, shelfY = 0, shelfHeight = 0;
  for (int i = 0; i < charCount; ++i) {
    const int glyph = stbtt_FindGlyphIndex(&font, firstChar + i);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&font, glyph, &advance, &bearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int glyphWidth = x1 - x0, glyphHeight = y1 - y0;
    // A glyph with an empty box, such as the space, still gets a 32-texel cell from the padding
    // alone.
    const int cellWidth = RoundUpToCell(glyphWidth + 2 * kPad);
    const int cellHeight = RoundUpToCell(glyphHeight + 2 * kPad);
    if (cellWidth > width) {
      *error = "character " + std::to_string(firstChar + i) + " is too wide for the atlas";
      return false;
    }
    if (cellX + cellWidth > width) {
      shelfY += shelfHeight;
      cellX = 0;
      shelfHeight = 0;
    }
    if (shelfY + cellHeight > maxHeight) {
      *error = "the glyphs do not fit " + std::to_string(maxHeight) + " rows";
      return false;
    }
    const int left = cellX + kPad, top = shelfY + kPad;
    if (glyphWidth > 0 && glyphHeight > 0) {
      stbtt_MakeGlyphBitmap(&font, &atlas->pixels[size_t(top) * size_t(width) + size_t(left)],
                            glyphWidth, glyphHeight, width, scale, scale, glyph);
    }
    stbtt_bakedchar& baked = atlas->glyphs[size_t(i)];
    // The quad reaches kQuadMargin texels into the padding on each side, and xoff and yoff shift
    // its placement by the same amount, so the ink stays where the font puts it.
    baked.x0 = static_cast<unsigned short>(left - kMargin);
    baked.y0 = static_cast<unsigned short>(top - kMargin);
    baked.x1 = static_cast<unsigned short>(left + glyphWidth + kMargin);
    baked.y1 = static_cast<unsigned short>(top + glyphHeight + kMargin);
    baked.xoff = float(x0 - kMargin);
    baked.yoff = float(y0 - kMargin);
    baked.xadvance = scale * float(advance);
    atlas->boxTop[size_t(i)] = y0;
    atlas->boxBottom[size_t(i)] = y1;
    cellX += cellWidth;
    shelfHeight = std::max(shelfHeight, cellHeight);
  }
  atlas->height = shelfY + shelfHeight;
  atlas->pixels.resize(size_t(width) * size_t(atlas->height));
  return true;
}
