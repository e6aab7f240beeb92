#pragma once

#include <cstdio>

namespace duvelin {

// The stream an unattended run reports on: standard error, as the program was given it. A Windows GUI
// program started from a command prompt gets none: when its standard error is not redirected, it is
// attached to the console of the prompt that started it, and the stream writes there. A redirected
// standard error (a scheduler's, "2> file") is kept as it is. Elsewhere it is always standard error.
std::FILE* AutomaticErrorOutput();

} // namespace duvelin
