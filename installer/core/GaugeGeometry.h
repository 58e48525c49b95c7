// The gauge's arithmetic, whatever draws it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace arv {

// A progress value kept inside min..max (an inverted range holds min alone).
constexpr int ClampedProgress(int value, int min, int max) { return std::clamp(value, min, std::max(min, max)); }

// The percentage shown: (progress - min) * 100 / (max - min), truncated; 0
// when the range is empty.
constexpr int GaugePercent(int progress, int min, int max) {
  const std::int64_t range = std::int64_t{max} - min;
  if (range <= 0) return 0;
  return static_cast<int>((std::int64_t{progress} - min) * 100 / range);
}

// The bar's length over a control extent pixels long. It is measured on the
// whole control, so at 100% it reaches one pixel into the frame: drawers keep
// it inside.
constexpr int GaugeBarLength(int extent, int percent) { return (extent - 1) * percent / 100; }

}  // namespace arv
