#pragma once

#include "common/Regional.h"
#include "common/Shell.h"
#include "readers/Automation.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace duvelin {

class MessageBoxes;
class SettingsStore;

// What the wizard hands the read step of a data source.
struct ReadStep {
    SettingsStore& settings;
    MessageBoxes& boxes;
    const RegionalSettings& regional;
    const ShellOpen& shell;
    // Creates automation objects (Outlook's application object) by program identifier.
    const AutomationFactory& automation;
    // The helper that reads a data source this program's driver manager does not see; empty: none.
    const std::string& odbcHelper;
    // Above zero (the automatic mode): a database statement that delivers no row for this long is
    // cancelled, and the read fails.
    std::chrono::milliseconds databaseStallLimit{0};
    // The wizard window, owner of the reader's window.
    QWidget* owner;
    // Holds what stops the reader's window while it reads (StopHandle), for closing the wizard.
    std::function<void()>& stop;
};

// A read step's outcome: the reader's result, or nothing when the reader did not run.
using ReadResult = std::optional<bool>;

} // namespace duvelin
