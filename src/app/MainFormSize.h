#pragma once

namespace duvelin {

// The wizard window's fixed client area in layout pixels; the display scale multiplies it.
inline constexpr int MainFormClientWidth = 831;
inline constexpr int MainFormClientHeight = 684;

} // namespace duvelin
