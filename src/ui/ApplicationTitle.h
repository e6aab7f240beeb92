#pragma once

namespace duvelin {

// The application title: taskbar text and caption of every message box.
inline constexpr const char* ApplicationTitle = "Orbanel-Duvelin";

} // namespace duvelin
