// Opening system libraries on first use; see SharedLibrary.h.
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(std::vector<std::string> names)
{
    for (const std::string &name : names) {
        // Never closed: the functions stay in use by objects that live to the end.
        m_handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            m_description = name;
            return;
        }
        const char *error = ::dlerror();
        m_description = error ? error : name + ": cannot be opened";
    }
}

void *SharedLibrary::address(const char *name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

} // namespace platform
