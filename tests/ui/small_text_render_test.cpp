// Panel text at the sizes the desktop window shows it (a panel centimetre is under seven screen
// pixels there), drawn by the real driver through the trilinear sampler the application uses:
// every letter leaves ink in its own columns, thin stems included ("Mirror" must not read
// "M rror"), and no glyph brings in ink from its neighbours in the atlas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gfx/opengl_test_util.h"
#include "tests/ui/panel_test_util.h"

namespace {

// The desktop window's 1280 pixels span 90 degrees; the panel hangs 0.95 m away.
constexpr float kPixelsPerUnit = 640.0f / 95.0f;
constexpr int kWidth = 320, kHeight = 96;
constexpr float kBlack[4] = {0, 0, 0, 1};
// A quarter of full white: a letter drawn as a faint grey line still reads.
constexpr int kInk = 64;

class SmallTextRenderTest : public paneltest::PanelTestBase {
 protected:
  void SetUp() override {
    PanelTestBase::SetUp();
    if (IsSkipped()) return;
    target_ = std::make_unique<gltest::OffscreenTarget>(context_, kWidth, kHeight);
    scene_.SetProjection(
        paneltest::PanelToClip(kWidth / kPixelsPerUnit, kHeight / kPixelsPerUnit));
  }
  void TearDown() override { target_.reset(); }

  // The text drawn alone with its baseline at panel point (x, y); the red channel of the frame.
  std::vector<int> Draw(const std::string& text, float x, float y, float size) {
    target_->Begin(context_, kBlack);
    gltest::SetFullViewport(context_, kWidth, kHeight);
    scene_.Push(context_);
    context_->BindSampler(0, resources_->sampler.get());
    context_->BindPipeline(resources_->textured.get());
    ui_.textScale = 1.0f;
    ui_.Label(context_, text, x, y, size);
    std::vector<int> red;
    for (uint32_t pixel : gl_->ReadPixels(0, 0, kWidth, kHeight)) red.push_back(int(pixel & 0xFF));
    return red;
  }

  // Brightest pixel in columns [x0, x1) and rows [y0, y1), clipped to the frame.
  static int Brightest(const std::vector<int>& red, int x0, int x1, int y0, int y1) {
    int best = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) {
        best = std::max(best, red[size_t(y * kWidth + x)]);
      }
    }
    return best;
  }

  std::unique_ptr<gltest::OffscreenTarget> target_;
};

TEST_F(SmallTextRenderTest, EveryLetterOfSmallTextLeavesInkInItsOwnColumns) {
  const PanelFont& font = resources_->font;
  // The sizes the panel script draws at (text scale 0.4; the scene row at 0.85 of it).
  struct Size {
    const char* name;
    float size;
  };
  const Size sizes[] = {{"caption", PanelUI::kCaptionTextSize * 0.4f},
                        {"scene caption", PanelUI::kCaptionTextSize * 0.4f * 0.85f},
                        {"label", 0.6f * 0.4f},
                        {"scene button", PanelUI::kButtonTextSize * 0.4f * 0.85f}};
  const char* const texts[] = {"Mirror", "History", "i l", "Night", "marble", "Sandpaper"};
  // Several starting points: a stem must survive wherever it falls between pixel centres.
  const float starts[] = {2.0f, 2.13f, 2.29f, 2.41f};
  for (const Size& size : sizes) {
    for (const char* text : texts) {
      for (float start : starts) {
        SCOPED_TRACE(testing::Message() << size.name << " \"" << text << "\" at " << start);
        const float baseline = 8.0f;
        const std::vector<int> red = Draw(text, start, baseline, size.size);
        const float line = font.MeasureText(text, size.size).y;
        const int y0 = int(std::floor((baseline - line) * kPixelsPerUnit));
        const int y1 = int(std::ceil((baseline + 0.4f * line) * kPixelsPerUnit));
        const std::string s = text;
        for (size_t k = 0; k < s.size(); ++k) {
          if (s[k] == ' ') continue;
          // The letter's advance, in whole pixels.
          const float left = start + font.MeasureText(s.substr(0, k), size.size).x;
          const float right = start + font.MeasureText(s.substr(0, k + 1), size.size).x;
          const int x0 = int(std::floor(left * kPixelsPerUnit));
          const int x1 = int(std::ceil(right * kPixelsPerUnit));
          EXPECT_GE(Brightest(red, x0, x1, y0, y1), kInk) << "letter '" << s[k] << "'";
        }
        // Nothing from neighbouring cells of the atlas: outside the text's box all is dark.
        const float width = font.MeasureText(text, size.size).x;
        const int boxX0 = int(std::floor(start * kPixelsPerUnit)) - 2;
        const int boxX1 = int(std::ceil((start + width) * kPixelsPerUnit)) + 2;
        int stray = 0;
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= boxX0 && x < boxX1 && y >= y0 - 2 && y < y1 + 2;
            stray += !inside && red[size_t(y * kWidth + x)] > 8;
          }
        }
        EXPECT_EQ(stray, 0);
      }
    }
  }
}

}  // namespace
