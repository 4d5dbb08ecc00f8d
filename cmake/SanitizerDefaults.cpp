// Programs built with AddressSanitizer start from these run-time options;
// ASAN_OPTIONS adds to them and overrides them.
//
// intercept_tls_get_addr=0: the leak checker of this compiler guesses the
// layout of each dynamic TLS block it meets through __tls_get_addr, and
// takes a block that happens to start 16 bytes into a page for one behind a
// header, reads a bogus range from it and crashes scanning that range at
// exit ("Tracer caught signal 11"). Such a block is a heap chunk reachable
// from the thread's DTV, so the leak check still sees what it holds.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
