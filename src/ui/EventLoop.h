#pragma once

#include <cstdint>

namespace duvelin {

// Lets the GUI handle what is pending, once.
void ProcessMessages();

// Handles events, sleeping while there are none, until `flag` is set.
void WaitFor(const bool& flag);

// Lets the GUI handle pending events between the records of a long read: at once on the first call,
// then at most every few milliseconds, so that a read of many small records is not slowed down by
// event handling while the window still repaints and its buttons answer.
class RecordEvents {
public:
    void operator()();

private:
    std::int64_t last_ = 0;
    bool started_ = false;
};

} // namespace duvelin
