#pragma once

namespace duvelin {

// Gives an unattended run's standard error a place to go where the system gave it none. A Windows GUI
// program started from a command prompt has no console: when its standard error is not redirected,
// it is attached to the console of the prompt that started it, so what the run reports shows there.
// A redirected standard error (a scheduler's, "2> file") is kept as it is. Elsewhere nothing changes.
void ConnectErrorOutputToParentConsole();

} // namespace duvelin
