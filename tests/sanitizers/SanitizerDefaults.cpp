// Options the sanitizer run-times read as they start, compiled into the test
// programs of a sanitizer build so that a plain ctest, or a fuzz target run by
// hand, fails on the first report just as scripts/test.sh does. The
// environment (ASAN_OPTIONS, UBSAN_OPTIONS) still overrides any of them.

extern "C"
{
const char* __asan_default_options()
{
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1";
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" AUREVO_UBSAN_SUPPRESSIONS;
}
}
