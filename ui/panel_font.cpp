/*
 * Loads a TrueType file, checks it, bakes it into a GlyphAtlas and uploads the atlas as a
 * one-channel mipmapped texture. It keeps the per-character quads and a line height for measuring
 * and drawing. MeasureText and DrawText do nothing until Init succeeds, because both test Loaded,
 * which holds only while the texture exists. DrawText turns each byte into two triangles through
 * stbtt_GetBakedQuad, maps font pixels into the caller's 3D frame and issues them all as one
 * immediate draw.
 */
#include "ui/panel_font.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "file/file_util.h"
#include "gfx/simple_vertex.h"
#include "ui/font_file_check.h"
#include "ui/glyph_atlas.h"

namespace {

// Far above any panel font; it keeps every glyph box well inside int range.
constexpr float kMaxPixelHeight = 4096.0f;

// Glyph corners snap to whole font pixels without the half-pixel bias Direct3D 9 needed.
constexpr int kOpenGLFillRule = 1;

// Maps a font pixel, with y down, into the text's plane. For example, px 10, py -5 and k 0.1 with
// unit x and y axes give origin + (1, 0.5, 0).
Vec3 FontPoint(Vec3 origin, Vec3 xAxis, Vec3 yAxis, float px, float py, float k) {
  return origin + (xAxis * px - yAxis * py) * k;
}

}  // namespace

int PanelFont::GlyphIndex(unsigned char c) {
  // Code 127 is the last baked character; any other byte, such as 200, falls back to '?' at index
  // 31.
  const int code = (c >= kFirstChar && c < kFirstChar + kCharCount) ? c : '?';
  return code - kFirstChar;
}

bool PanelFont::Init(Draw::DrawContext* context, const std::string& path, float pixelHeight,
                     float scale) {
  // Releasing first means that any failure below leaves the font inert rather than holding the
  // previous bake.
  Shutdown();
  // The negated form also rejects a NaN pixelHeight, which fails both comparisons.
  if (!(pixelHeight > 0.0f && pixelHeight <= kMaxPixelHeight) || !std::isfinite(scale)) {
    Log(LogLevel::Error, "PanelFont: cannot bake '%s' at %g pixels with scale %g", path.c_str(),
        pixelHeight, scale);
    return false;
  }
  std::vector<uint8_t> file;
  if (!ReadFile(path, file)) {
    Log(LogLevel::Error, "PanelFont: cannot read the font file '%s'", path.c_str());
    return false;
  }
  std::string problem;
  if (!CheckFontForBaking(file, kFirstChar, kCharCount, pixelHeight, kAtlasWidth, &problem)) {
    Log(LogLevel::Error, "PanelFont: '%s' cannot be used: %s", path.c_str(), problem.c_str());
    return false;
  }

  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, file.data(), 0)) {
    Log(LogLevel::Error, "PanelFont: '%s' cannot be used: stb_truetype does not accept it",
        path.c_str());
    return false;
  }
  GlyphAtlas atlas;
  // maxHeight is passed as kAtlasWidth, so the atlas is at most square.
  if (!BakeGlyphAtlas(info, pixelHeight, kFirstChar, kCharCount, kAtlasWidth, kAtlasWidth, &atlas,
                      &problem)) {
    Log(LogLevel::Error, "PanelFont: the glyphs of '%s' at %g pixels do not fit a %d x %d atlas: %s",
        path.c_str(), pixelHeight, kAtlasWidth, kAtlasWidth, problem.c_str());
    return false;
  }

  // The line spans the tallest capitals and the deepest common descender.
  int top = 0, bottom = 0;
  // top and bottom both start at 0, so the baseline always lies inside the line. For example, a
  // top of -30 on 'W' and a bottom of 8 on 'y' give a line height of 38.
  for (char c : {'y', 'W', 'M'}) {
    const size_t i = size_t(GlyphIndex(static_cast<unsigned char>(c)));
    top = std::min(top, atlas.boxTop[i]);
    bottom = std::max(bottom, atlas.boxBottom[i]);
  }

  Draw::TextureDesc desc;
  desc.format = Draw::R8_UNORM;
  desc.width = atlas.width;
  desc.height = atlas.height;
  desc.depth = 1;
  // No more levels than the atlas's cells keep apart: past them glyphs would bleed together.
  desc.mipLevels = GlyphAtlas::kMipLevels;
  desc.flags = Draw::ALPHA_MASK;
  Draw::Texture* texture = context->CreateTexture(desc);
  if (texture == nullptr) {
    Log(LogLevel::Error, "PanelFont: cannot create the %d x %d atlas of '%s'", atlas.width,
        atlas.height, path.c_str());
    return false;
  }
  // Level 0 is uploaded with a row stride of atlas.width, and the lower levels are then generated
  // from it.
  context->UpdateTextureLevel(texture, 0, 0, 0, 0, atlas.width, atlas.height, 1, atlas.width,
                              atlas.width * atlas.height, atlas.pixels.data());
  context->GenerateMipmaps(texture);

  texture_ = texture;
  std::copy(atlas.glyphs.begin(), atlas.glyphs.end(), std::begin(glyphs_));
  atlasWidth_ = atlas.width;
  atlasHeight_ = atlas.height;
  scale_ = scale;
  lineHeight_ = float(bottom - top);
  return true;
}

void PanelFont::Shutdown() {
  delete texture_;
  texture_ = nullptr;
  std::fill(std::begin(glyphs_), std::end(glyphs_), stbtt_bakedchar{});
  atlasHeight_ = 0;
  lineHeight_ = 0.0f;
}

Vec2 PanelFont::MeasureText(std::string_view text, float size) const {
  if (!Loaded() || text.empty()) {
    return {0.0f, 0.0f};
  }
  // The width is the sum of the advances; the height is the line height for any characters.
  float advance = 0.0f;
  for (char c : text) {
    advance += glyphs_[GlyphIndex(static_cast<unsigned char>(c))].xadvance;
  }
  return {advance * size * scale_, lineHeight_ * size * scale_};
}

void PanelFont::DrawText(Draw::DrawContext* context, Vec3 origin, Vec3 xAxis, Vec3 yAxis,
                         std::string_view text, uint32_t color, float size) const {
  if (!Loaded() || text.empty()) {
    return;
  }
  if (text.size() > kMaxTextBytes) {
    // Logged only once for this font; the mutable flag lets this const method record that it has
    // been reported.
    if (!reportedLongText_) {
      Log(LogLevel::Error, "PanelFont: text of %zu bytes is longer than %zu and is not drawn",
          text.size(), kMaxTextBytes);
      reportedLongText_ = true;
    }
    return;
  }
  context->BindTexture(0, texture_);
  // Six vertices per byte, two triangles a glyph; the byte limit above keeps this at most 98304.
  const int count = int(text.size()) * 6;
  auto* v = static_cast<SimpleVertex*>(
      context->AllocateImmediateVertices(count, sizeof(SimpleVertex)));
  if (v == nullptr) {
    return;
  }
  const float k = size * scale_;
  const Vec3 normal = {0.0f, 0.0f, 1.0f};
  float penX = 0.0f, penY = 0.0f;
  for (char c : text) {
    stbtt_aligned_quad q;
    // Advances penX by the glyph's xadvance while penY stays 0, so every glyph sits on the same
    // baseline.
    stbtt_GetBakedQuad(glyphs_, atlasWidth_, atlasHeight_,
                       GlyphIndex(static_cast<unsigned char>(c)), &penX, &penY, &q,
                       kOpenGLFillRule);
    // The two triangles are (x0,y0),(x1,y0),(x0,y1) and (x1,y0),(x1,y1),(x0,y1), sharing the
    // diagonal from (x1,y0) to (x0,y1).
    const float corners[6][4] = {{q.x0, q.y0, q.s0, q.t0}, {q.x1, q.y0, q.s1, q.t0},
                                 {q.x0, q.y1, q.s0, q.t1}, {q.x1, q.y0, q.s1, q.t0},
                                 {q.x1, q.y1, q.s1, q.t1}, {q.x0, q.y1, q.s0, q.t1}};
    for (const auto& corner : corners) {
      const Vec3 p = FontPoint(origin, xAxis, yAxis, corner[0], corner[1], k);
      *v++ = {{p.x, p.y, p.z}, {normal.x, normal.y, normal.z}, {corner[2], corner[3]}, color};
    }
  }
  context->DrawImmediate(Draw::Primitive::TRIANGLE_LIST);
}
