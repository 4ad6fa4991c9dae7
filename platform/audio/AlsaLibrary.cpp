// libasound opened on first use; see AlsaLibrary.h.
#include "platform/audio/AlsaLibrary.h"

namespace platform {

AlsaApi::AlsaApi(const SharedLibrary &library) : ok(library.isLoaded())
{
    if (ok) {
        ZELVO_ALSAAPI_FUNCTIONS(ZELVO_LIBRARY_RESOLVE)
    }
}

const AlsaApi &alsa()
{
    static const SharedLibrary library({"libasound.so.2"});
    static const AlsaApi table(library);
    return table;
}

} // namespace platform
