#pragma once

#include "common/UniqueHandle.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <objbase.h>

namespace duvelin {

// A kernel object's handle (file, process, thread, pipe); CreateFile gives INVALID_HANDLE_VALUE where
// most calls give a null handle, and both own nothing.
struct KernelHandleTraits {
    using Value = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    static bool IsValid(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};
using KernelHandle = UniqueHandle<KernelHandleTraits>;

// A search of FindFirstFileW.
struct FindHandleTraits {
    using Value = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};
using FindHandle = UniqueHandle<FindHandleTraits>;

// Text the system allocated with the COM task allocator (SHGetKnownFolderPath).
struct TaskMemoryTraits {
    using Value = PWSTR;
    static PWSTR Invalid() { return nullptr; }
    static void Close(PWSTR text) { CoTaskMemFree(text); }
};
using TaskMemoryText = UniqueHandle<TaskMemoryTraits>;

} // namespace duvelin
