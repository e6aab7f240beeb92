#pragma once

#include <stdexcept>
#include <string>

namespace duvelin {

// A failure that travels to the caller as an exception. `Kind` names the class of error the way the
// program's messages show it (for example "EODBCException" after " ---- "); `what()` is the message.
class Error : public std::runtime_error {
public:
    Error(std::string kind, const std::string& message)
        : std::runtime_error(message), kind_(std::move(kind)) {}
    explicit Error(const std::string& message) : Error("Exception", message) {}

    const std::string& Kind() const noexcept { return kind_; }

private:
    std::string kind_;
};

} // namespace duvelin
