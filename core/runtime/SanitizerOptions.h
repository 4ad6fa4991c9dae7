#pragma once
// Default AddressSanitizer options of our sanitizer builds, for the one file of a program
// that holds its main(). LeakSanitizer of this toolchain misreads a dynamic TLS block that
// Qt's plug-ins leave behind and crashes at exit; not tracking __tls_get_addr avoids that
// and keeps every other leak check.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_ASAN_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_ASAN_BUILD 1
#endif

#ifdef ZELVO_ASAN_BUILD
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
