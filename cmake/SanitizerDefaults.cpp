// Built into every program of a sanitizer build (DUVELIN_SANITIZE), so that the tests, the program
// under the end-to-end test and anything run by hand behave alike without environment variables.
// Options given in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still take precedence.

extern "C" {

// Undefined behaviour is reported with the stack that led to it.
const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

const char* __asan_default_options() {
    return "detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1";
}

// The SQLite ODBC driver keeps small blocks (its calloc/strdup of connection and environment data)
// after the driver manager has freed its handles. They are the driver's, not ours; the tests keep the
// driver loaded (DontDLClose=1 in their odbcinst.ini) so that its frames can be named here.
const char* __lsan_default_suppressions() {
    return "leak:libsqlite3odbc.so\n";
}

} // extern "C"
