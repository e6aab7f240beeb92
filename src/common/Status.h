#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace duvelin {

// The outcome of an operation below the layer that raises exceptions and shows boxes: success, or a
// failure with the numeric code of what failed (an errno value, a system or library error code; 0 when
// the failure has no number of its own) and its text in UTF-8. The text is the one the user is shown,
// made where the code is known; a file's own calls leave it empty, since only their caller knows which
// file the user should read about.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Failed(int code, std::string text = {}) { return Status(code, std::move(text)); }

    bool Ok() const { return !failed_; }
    int Code() const { return code_; }
    const std::string& Text() const { return text_; }

private:
    Status(int code, std::string text) : failed_(true), code_(code), text_(std::move(text)) {}

    bool failed_ = false;
    int code_ = 0;
    std::string text_;
};

// A value, or the failure that kept it from being made.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    // A failure; a successful status gives a default value.
    Result(Status status) : status_(std::move(status)) {}

    bool Ok() const { return status_.Ok(); }
    const Status& Failure() const { return status_; }
    T& Value() { return value_; }
    const T& Value() const { return value_; }

private:
    T value_{};
    Status status_;
};

// The failure of a file operation as the program reports it: "ERROR! (" + path + ") IORESULT:" + code,
// with the path (the program's UTF-8) as the display shows it.
Status FileFailure(std::string_view path, int code);

} // namespace duvelin
