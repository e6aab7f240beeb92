#pragma once

namespace duvelin {

// Makes the compiled-in pictures available; safe to call more than once.
void InitResources();

// Sets up the application object's names and resources; called before the QApplication is made.
// No application display name is set: Qt would append it to the caption of every dialog.
void PrepareApplication();

} // namespace duvelin
