#pragma once

#include <utility>

namespace duvelin {

// Owns one handle of a system or library (a descriptor, a Windows handle, a search handle) and closes
// it when it goes; moved, never copied. `Traits` says what the handle is:
//   using Value = ...;                 the handle's type
//   static Value Invalid();            the value that owns nothing
//   static void Close(Value);          gives the handle back
//   static bool IsValid(Value);        optional, where more than one value owns nothing
template <typename Traits> class UniqueHandle {
public:
    using Value = typename Traits::Value;

    UniqueHandle() = default;
    explicit UniqueHandle(Value value) noexcept : value_(value) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            value_ = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Value Get() const { return value_; }
    bool Valid() const { return IsValid(value_); }
    explicit operator bool() const { return Valid(); }

    // Closes the handle now; the object owns nothing afterwards.
    void Close() noexcept {
        const Value value = Release();
        if (IsValid(value))
            Traits::Close(value);
    }
    // Hands the handle over to the caller, who closes it.
    Value Release() noexcept { return std::exchange(value_, Traits::Invalid()); }
    // Closes the handle and takes `value` in its place.
    void Reset(Value value) noexcept {
        Close();
        value_ = value;
    }
    // Where a call that hands out a handle through a pointer writes it; closes the one held first.
    Value* Receive() noexcept {
        Close();
        return &value_;
    }

private:
    static bool IsValid(Value value) {
        if constexpr (requires { Traits::IsValid(value); })
            return Traits::IsValid(value);
        else
            return value != Traits::Invalid();
    }

    Value value_ = Traits::Invalid();
};

// A file descriptor of the C library (POSIX, or the Windows C runtime's).
struct DescriptorTraits {
    using Value = int;
    static constexpr int Invalid() { return -1; }
    static bool IsValid(int fd) { return fd >= 0; }
    static void Close(int fd);
};
using UniqueDescriptor = UniqueHandle<DescriptorTraits>;

} // namespace duvelin
