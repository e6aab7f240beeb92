#pragma once

#include <functional>
#include <utility>

namespace duvelin {

// Puts what stops a window into a slot for the window's lifetime and empties the slot afterwards, so
// that closing the wizard while a step works can stop the step's window as its Cancel would.
class StopHandle {
public:
    StopHandle(std::function<void()>& slot, std::function<void()> stop) : slot_(slot) {
        slot_ = std::move(stop);
    }
    ~StopHandle() { slot_ = nullptr; }
    StopHandle(const StopHandle&) = delete;
    StopHandle& operator=(const StopHandle&) = delete;

private:
    std::function<void()>& slot_;
};

} // namespace duvelin
