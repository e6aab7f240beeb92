#pragma once

namespace duvelin {

// Initialises COM in apartment mode on the calling thread for the object's lifetime, so that the
// automation calls of the readers run on the GUI thread. Does nothing where there is no COM.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    [[maybe_unused]] bool initialised_ = false; // read only where there is COM
};

} // namespace duvelin
