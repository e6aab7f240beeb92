#pragma once

class QWidget;

namespace duvelin {

// Enter (Return or the keypad's Enter) presses the push button that has the focus, as on Windows; Qt
// gives Enter that meaning only to a dialog's "auto default" buttons, which also take over the
// dialog's default. Elsewhere in the window Enter keeps its meaning: in a dialog it presses the default
// button (setDefault), if that is enabled. Installed once per window.
void EnterPressesFocusedButton(QWidget* window);

} // namespace duvelin
