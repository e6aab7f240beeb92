// Built into every program of a sanitizer build (DUVELIN_SANITIZE), so that the tests, the program
// under the end-to-end tests and anything run by hand behave alike without environment variables.
// Options given in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still take precedence.

#include <dlfcn.h>

extern "C" {

// Undefined behaviour is reported with the stack that led to it.
const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

const char* __asan_default_options() {
    return "detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1";
}

} // extern "C"

namespace {

// The SQLite ODBC driver opens libodbcinst for every connection and closes it again; the settings it
// cached are then out of reach, and LeakSanitizer reports them as leaks from a module it can no longer
// name. One reference held for the life of the process keeps the library and its cache, so nothing
// has to be left out of the leak reports.
[[maybe_unused]] void* const keepOdbcInst = dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_LOCAL);

} // namespace
