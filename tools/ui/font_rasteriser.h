// Glyph pictures drawn from an outline font file (TrueType, through FreeType), for the
// writers of the 2D layer's font pages and of pictures that hold words. The writers
// take their fonts from Debian's fonts-dejavu-core: the font file is read at the time
// the data is written, never by the game.
//
// Coverage images hold one byte a texel, 0 clear to 255 fully inked; glyphs are
// drawn into them with the greater of the two coverages, so glyphs that touch merge.
// The same font file and FreeType give the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// FreeType's handles, kept out of the writers' headers.
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace tools {

// The fonts the sample data's writers draw with.
inline constexpr const char* kSampleFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kSampleBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class CCoverageImage {
 public:
  CCoverageImage(uint32_t dwWidth, uint32_t dwHeight) : m_dwWidth(dwWidth), m_dwHeight(dwHeight), m_aby(size_t{dwWidth} * dwHeight, 0) {}
  uint32_t Width() const { return m_dwWidth; }
  uint32_t Height() const { return m_dwHeight; }
  uint8_t At(uint32_t x, uint32_t y) const { return m_aby[size_t{y} * m_dwWidth + x]; }
  // Marks a texel with at least the given coverage; texels outside are ignored.
  void Put(int32_t x, int32_t y, uint8_t byCoverage);
  // The coverage grown by dwRadius texels every way (each texel the greatest coverage
  // within that distance): the outline that sets words off from any ground.
  CCoverageImage Grown(uint32_t dwRadius) const;

 private:
  uint32_t m_dwWidth;
  uint32_t m_dwHeight;
  std::vector<uint8_t> m_aby;
};

// A glyph's outline box and advance at a pixel size (x right of the pen, y up from the
// baseline), in pixels.
struct S_GLYPH_METRICS {
  float fAdvance = 0.0f;
  float fInkLeft = 0.0f, fInkRight = 0.0f;
  float fInkBottom = 0.0f, fInkTop = 0.0f;
  bool bInk = false;  // false for a glyph that draws nothing (a space)
};

class CFontRasteriser {
 public:
  // Opens the font file. Throws std::runtime_error naming the file (and the package
  // that brings it) when FreeType cannot start or the file cannot be read as a font.
  explicit CFontRasteriser(const std::string& sFontFile);
  ~CFontRasteriser();
  CFontRasteriser(const CFontRasteriser&) = delete;
  CFontRasteriser& operator=(const CFontRasteriser&) = delete;

  // Throws std::runtime_error when the font has no glyph for the code point.
  S_GLYPH_METRICS Measure(uint32_t dwCodePoint, float fPixelSize);
  // Draws the glyph with its pen at (fPenX, fBaseline) of the image, its width scaled
  // by fScaleX (the height is kept). Texels outside the image are cut.
  void Draw(CCoverageImage* pImage, uint32_t dwCodePoint, float fPixelSize, float fScaleX, float fPenX,
            float fBaseline);

  // A line of CP1251 text: its advance, and drawing it from a pen (returns the pen after
  // it). Bytes below 32 draw nothing and take no room.
  float MeasureLine(std::string_view sCp1251, float fPixelSize);
  float DrawLine(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fScaleX, float fPenX,
                 float fBaseline);
  // Lines split at line feeds, each centred in the box (x, y, w, h) and the block of
  // them centred in its height; a line wider than the box is squeezed to its width.
  void DrawCentred(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fX, float fY, float fW,
                   float fH);
  // The same with each line starting at the box's left edge.
  void DrawLeftAligned(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fX, float fY, float fW,
                       float fH);

 private:
  void Load(uint32_t dwCodePoint, float fPixelSize, float fScaleX, float fPenFractionX, bool bRender);
  void DrawInBox(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fX, float fY, float fW, float fH,
                 bool bCentreLines);

  std::string m_sFontFile;
  FT_Library m_pLibrary = nullptr;
  FT_Face m_pFace = nullptr;
};

}  // namespace tools
