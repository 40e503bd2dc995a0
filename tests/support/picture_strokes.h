// Reading words out of a picture: the pixels of a rectangle a test takes for ink and the
// runs they make (letters make many short runs with gaps; a filled block makes few long
// ones), and where the 1280 x 720 layout screen lies in a screenshot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace test_support {

// The ink of a rectangle: how many pixels, the runs they make along the rows and the
// columns (their median lengths), and the mask itself (row by row).
struct S_STROKES {
  uint32_t dwInk = 0;
  uint32_t dwRowRuns = 0;
  uint32_t dwMedianRow = 0, dwMedianColumn = 0;  // run lengths in pixels
  std::vector<bool> abMask;
};
inline S_STROKES ReadStrokes(uint32_t dwWidth, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                             const std::function<bool(size_t)>& isInk) {
  S_STROKES s;
  std::vector<uint32_t> rows, columns;
  for (uint32_t y = y0; y < y1; ++y) {
    uint32_t run = 0;
    for (uint32_t x = x0; x <= x1; ++x) {
      const bool bInk = x < x1 && isInk(size_t{y} * dwWidth + x);
      if (x < x1) s.abMask.push_back(bInk);
      s.dwInk += bInk;
      if (bInk) {
        ++run;
      } else if (run != 0) {
        rows.push_back(run);
        run = 0;
      }
    }
  }
  for (uint32_t x = x0; x < x1; ++x) {
    uint32_t run = 0;
    for (uint32_t y = y0; y <= y1; ++y) {
      if (y < y1 && isInk(size_t{y} * dwWidth + x)) {
        ++run;
      } else if (run != 0) {
        columns.push_back(run);
        run = 0;
      }
    }
  }
  const auto median = [](std::vector<uint32_t>& v) -> uint32_t {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  s.dwRowRuns = static_cast<uint32_t>(rows.size());
  s.dwMedianRow = median(rows);
  s.dwMedianColumn = median(columns);
  return s;
}

// Where the layout screen lies in a screenshot whose background covers it all while the
// rest of the back buffer stays black; PX and PY turn layout units into picture pixels.
struct S_LAYOUT_SCREEN {
  float fScale = 1.0f, fX0 = 0.0f, fY0 = 0.0f;
  uint32_t PX(float f) const { return static_cast<uint32_t>(f * fScale + fX0); }
  uint32_t PY(float f) const { return static_cast<uint32_t>(f * fScale + fY0); }
};
inline S_LAYOUT_SCREEN FindLayoutScreen(const std::vector<uint32_t>& argb, uint32_t dwWidth) {
  uint32_t x0 = dwWidth, y0 = ~0u, x1 = 0;
  for (size_t i = 0; i < argb.size(); ++i) {
    if ((argb[i] & 0xFFFFFFu) == 0) continue;
    const uint32_t x = static_cast<uint32_t>(i % dwWidth), y = static_cast<uint32_t>(i / dwWidth);
    x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y);
  }
  S_LAYOUT_SCREEN screen;
  if (x1 <= x0) return screen;
  screen.fScale = static_cast<float>(x1 - x0) / 1280.0f;
  screen.fX0 = static_cast<float>(x0), screen.fY0 = static_cast<float>(y0);
  return screen;
}

// Where two pictures of one size differ (the channels' differences adding up to more
// than nThreshold): how many pixels, their bounding box (x1 and y1 inclusive) and how
// much they differ on average (the channels' differences added up: how well what was
// drawn stands out from what lies under it). A test draws one frame twice, the second
// time with some primitives hidden, to find the pixels those primitives drew; a
// rectangle of pixels (x1 and y1 past its end) keeps the count to the part that lies in
// it when parts far apart were hidden together.
struct S_PIXEL_RECT {
  uint32_t x0 = 0, y0 = 0, x1 = ~0u, y1 = ~0u;
};
struct S_CHANGED_BOX {
  uint32_t dwCount = 0;
  uint32_t x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;
  uint64_t qwDifference = 0;
  uint32_t MeanDifference() const { return dwCount != 0 ? static_cast<uint32_t>(qwDifference / dwCount) : 0; }
};
inline S_CHANGED_BOX FindChangedBox(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t dwWidth,
                                    S_PIXEL_RECT within = {}, int nThreshold = 48) {
  S_CHANGED_BOX box;
  if (dwWidth == 0 || a.size() != b.size()) return box;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % dwWidth < within.x0 || i % dwWidth >= within.x1 || i / dwWidth < within.y0 || i / dwWidth >= within.y1) continue;
    int nSum = 0;
    for (int nShift = 0; nShift < 24; nShift += 8) {
      const int ca = static_cast<int>(a[i] >> nShift & 0xFFu), cb = static_cast<int>(b[i] >> nShift & 0xFFu);
      nSum += ca > cb ? ca - cb : cb - ca;
    }
    if (nSum <= nThreshold) continue;
    box.qwDifference += static_cast<uint64_t>(nSum);
    const uint32_t x = static_cast<uint32_t>(i % dwWidth), y = static_cast<uint32_t>(i / dwWidth);
    ++box.dwCount;
    box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
    box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
  }
  return box;
}

}  // namespace test_support
