// The default window icon, 32 x 32 RGBA (rows from the top), computed at
// compile time: a red rounded square holding a stylised button accordion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brevino::config {

inline constexpr int kIconSize = 32;
inline constexpr std::size_t kIconBytes = kIconSize * kIconSize * 4;  // 4,096

struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // refers to the compiled-in bytes
  int width = kIconSize;
  int height = kIconSize;
};

namespace icon_detail {

struct Px {
  std::uint8_t r, g, b, a;
};
inline constexpr Px kRed{0xc8, 0x24, 0x2b, 0xff};
inline constexpr Px kBoard{0x2a, 0x1d, 0x1c, 0xff};
inline constexpr Px kBellows{0x1a, 0x14, 0x13, 0xff};
inline constexpr Px kFold{0x4a, 0x3c, 0x3a, 0xff};
inline constexpr Px kButton{0xf2, 0xea, 0xdc, 0xff};
inline constexpr Px kOrange{0xff, 0x8c, 0x1a, 0xff};
inline constexpr Px kBlue{0x2f, 0x7d, 0xe1, 0xff};

// 4 x 4 supersampled coverage of the rounded square (corner radius 7).
constexpr int rounded_coverage(int x, int y) {
  constexpr int kR = 7 * 4;
  int covered = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const int px = x * 4 + sx * 1 + 0;  // sub-sample position in quarter pixels (doubled below)
      const int py = y * 4 + sy;
      const int qx = px * 2 + 1, qy = py * 2 + 1;  // centre of the sub-sample, eighth pixels
      const int lo = kR * 2, hi = (kIconSize * 4 - kR) * 2;
      const int cx = qx < lo ? lo : (qx > hi ? hi : qx);
      const int cy = qy < lo ? lo : (qy > hi ? hi : qy);
      const int dx = qx - cx, dy = qy - cy;
      if (dx * dx + dy * dy <= (kR * 2) * (kR * 2)) ++covered;
    }
  }
  return covered;  // 0..16
}

constexpr bool in_rect(int x, int y, int x0, int y0, int x1, int y1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

constexpr Px accordion_pixel(int x, int y) {
  // Button boards: left x 4..11, right x 20..27, rows 6..25. Bellows: x 13..18, y 8..23.
  constexpr int kButtonCols[2][2] = {{6, 9}, {22, 25}};
  constexpr int kButtonRows[4] = {8, 12, 16, 20};
  for (int side = 0; side < 2; ++side) {
    const int x0 = side == 0 ? 4 : 20;
    if (in_rect(x, y, x0, 6, x0 + 7, 25)) {
      for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 4; ++r) {
          const int bx = kButtonCols[side][c], by = kButtonRows[r] + (c == 1 ? 2 : 0);
          if (in_rect(x, y, bx - 1, by - 1, bx, by)) {
            if (side == 0 && c == 1 && r == 1) return kOrange;
            if (side == 1 && c == 0 && r == 2) return kBlue;
            return kButton;
          }
        }
      }
      return kBoard;
    }
  }
  if (in_rect(x, y, 13, 8, 18, 23)) return (x == 14 || x == 17) ? kFold : kBellows;
  return kRed;
}

constexpr std::array<std::uint8_t, kIconBytes> make_icon() {
  std::array<std::uint8_t, kIconBytes> out{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const int cov = rounded_coverage(x, y);
      const Px p = accordion_pixel(x, y);
      const std::size_t i = static_cast<std::size_t>((y * kIconSize + x) * 4);
      out[i] = p.r;
      out[i + 1] = p.g;
      out[i + 2] = p.b;
      out[i + 3] = static_cast<std::uint8_t>(cov * 255 / 16);
      if (cov == 0) out[i] = out[i + 1] = out[i + 2] = 0;
    }
  }
  return out;
}

}  // namespace icon_detail

inline constexpr std::array<std::uint8_t, kIconBytes> kDefaultWindowIconPixels = icon_detail::make_icon();

inline WindowIcon default_window_icon() { return WindowIcon{kDefaultWindowIconPixels}; }

}  // namespace brevino::config
