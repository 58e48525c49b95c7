// The bands of the smooth gradient, whatever draws them: 256 bands from the
// start colour to the end colour, meeting without gaps or overlaps.
#pragma once

namespace arv {

struct TRgb {
  int R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};

inline constexpr int kGradientBands = 256;

// Band i's colour: each channel c0 + (c1 - c0) * i / 255. C++ division
// truncates toward zero, which is what a falling channel needs.
constexpr TRgb GradientBandColor(int i, TRgb start, TRgb end) {
  auto step = [i](int c0, int c1) { return c0 + (c1 - c0) * i / (kGradientBands - 1); };
  return {step(start.R, end.R), step(start.G, end.G), step(start.B, end.B)};
}

// The rows (or columns) from..to (exclusive) that band i covers on extent
// pixels. With fewer pixels than bands some bands have none.
struct TBandSpan {
  int From = 0, To = 0;
};
constexpr TBandSpan GradientBandSpan(int i, int extent) {
  return {extent * i / kGradientBands, extent * (i + 1) / kGradientBands};
}

}  // namespace arv
