/* The address sanitizer's defaults for every program of an address-sanitizer build, also when it
 * is run by hand without the test suite's ASAN_OPTIONS (which, when set, still take precedence).
 * LeakSanitizer's exit-time check otherwise scans the dynamic thread-local records of libraries
 * that were closed again (the sound and picture plug-ins the media and window libraries load and
 * unload), and its tracer can crash on one of them instead of reporting leaks. */
const char* __asan_default_options(void);

const char* __asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
