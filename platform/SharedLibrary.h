#pragma once
// A system library opened when a feature first needs it rather than at program start:
// libraries that only some features use (HTTP, audio, feeds, the secret service, idle
// time) stay out of the start-up's loading and relocation. A library that cannot be
// opened leaves its feature unavailable; the caller falls back as it would without the
// device or service.

#include <string>
#include <vector>

namespace platform {

class SharedLibrary {
public:
    // Tries the file names in turn (with their ABI version, "libcurl.so.4"); the first
    // that opens is kept open for the life of the process.
    explicit SharedLibrary(std::vector<std::string> names);
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // The name that opened, or the loader's reason why none did.
    const std::string &description() const { return m_description; }

    // Resolves one function; false (and the pointer null) when it is missing.
    template <typename Fn>
    bool resolve(Fn *&fn, const char *name) const
    {
        fn = reinterpret_cast<Fn *>(address(name));
        return fn != nullptr;
    }

private:
    void *address(const char *name) const;

    void *m_handle = nullptr;
    std::string m_description;
};

} // namespace platform

// A table of a library's functions and its accessor, opening the library on the first
// call: one pointer member per name of the list macro FUNCTIONS (which takes a macro
// argument), typed after the library's own declaration and keeping the function's name,
// so calls read "curl().curl_easy_init()"; "ok" is false when the library or any of the
// functions is missing. The trailing arguments are the library's file names.
#define ZELVO_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define ZELVO_LIBRARY_RESOLVE(name) ok = library.resolve(name, #name) && ok;
#define ZELVO_LIBRARY_TABLE(Table, accessor, FUNCTIONS, ...)                                                           \
    struct Table {                                                                                                     \
        FUNCTIONS(ZELVO_LIBRARY_MEMBER)                                                                                \
        bool ok = false;                                                                                               \
        explicit Table(const ::platform::SharedLibrary &library) : ok(library.isLoaded())                              \
        {                                                                                                              \
            if (ok) {                                                                                                  \
                FUNCTIONS(ZELVO_LIBRARY_RESOLVE)                                                                       \
            }                                                                                                          \
        }                                                                                                              \
    };                                                                                                                 \
    const Table &accessor()                                                                                            \
    {                                                                                                                  \
        static const ::platform::SharedLibrary library({__VA_ARGS__});                                                 \
        static const Table table(library);                                                                             \
        return table;                                                                                                  \
    }
