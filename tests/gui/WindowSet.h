#pragma once

#include "MemorySettings.h"
#include "ScratchFolder.h"
#include "TestMessageBoxes.h"
#include "app/MainUnit.h"
#include "common/Error.h"
#include "readers/DBSync.h"
#include "readers/IncrediMailSync.h"
#include "readers/OutlookSync.h"
#include "upload/DataUpload.h"

#include <memory>
#include <string>
#include <vector>

namespace duvelin {

// Every window of the program, built as the program builds them, over settings in memory and a data
// folder of their own (so on Windows too, where the settings are otherwise the registry's). Nothing is run:
// the windows show their design texts, and the main window the title of the "Name" setting given (none: the
// program's name).
class WindowSet {
public:
    explicit WindowSet(const std::string& name = "") : settings_(backend_) {
        settings_.WriteText("Data", folder_ / "");
        if (!name.empty())
            settings_.WriteText("Name", name);
        ShellOpen noShell = [](const std::string&) -> std::uintptr_t {
            return 42;
        };
        AutomationFactory noOutlook = [](const std::string&) -> AutoObject {
            throw Error("no Outlook here");
        };
        mainForm_ = std::make_unique<TMainForm>(MainFormServices{settings_, boxes_, noShell});
        windows.push_back({"MainForm", mainForm_.get()});
        owned_.push_back(std::make_unique<TFDataUpload>(boxes_, mainForm_.get()));
        windows.push_back({"DataUpload", owned_.back().get()});
        owned_.push_back(std::make_unique<TFDBSync>(settings_, boxes_, RegionalSettings::German(), noShell,
                                                    mainForm_.get()));
        windows.push_back({"DBSync", owned_.back().get()});
        owned_.push_back(std::make_unique<TFIncrediMailSync>(settings_, boxes_, RegionalSettings::German(),
                                                             mainForm_.get()));
        windows.push_back({"IncrediMailSync", owned_.back().get()});
        owned_.push_back(std::make_unique<TFOutlookSync>(settings_, boxes_, RegionalSettings::German(),
                                                         mainForm_.get(), noOutlook));
        windows.push_back({"OutlookSync", owned_.back().get()});
    }
    ~WindowSet() {
        owned_.clear();
        mainForm_.reset();
    }

    struct Window {
        const char* name;
        QWidget* widget;
    };
    std::vector<Window> windows;
    TMainForm& mainForm() { return *mainForm_; }

private:
    ScratchFolder folder_;
    MemorySettings backend_;
    SettingsStore settings_;
    TestMessageBoxes boxes_;
    std::unique_ptr<TMainForm> mainForm_;
    std::vector<std::unique_ptr<QWidget>> owned_;
};

} // namespace duvelin
