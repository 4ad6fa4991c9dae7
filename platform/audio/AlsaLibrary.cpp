// libasound opened on first use; see AlsaLibrary.h.
#include "platform/audio/AlsaLibrary.h"

#include <atomic>

namespace platform {

AlsaApi::AlsaApi(const SharedLibrary &library) : ok(library.isLoaded())
{
    if (ok) {
        ZELVO_ALSAAPI_FUNCTIONS(ZELVO_LIBRARY_RESOLVE)
    }
}

namespace {
std::atomic<const AlsaApi *> replacement{nullptr};
} // namespace

// A test table, when one is set, is returned without opening libasound. The acquire load pairs
// with setAlsaApi's release store.
const AlsaApi &alsa()
{
    if (const AlsaApi *table = replacement.load(std::memory_order_acquire))
        return *table;
    // As function-local statics, the library is opened once, on the first call, and kept for the
    // program's life.
    static const SharedLibrary library({"libasound.so.2"});
    static const AlsaApi table(library);
    return table;
}

void setAlsaApi(const AlsaApi *table) { replacement.store(table, std::memory_order_release); }

} // namespace platform
