/*
 * Opens a shared library by name with dlopen and looks up symbols in it, keeping the text of the
 * last failure for Error().
 */
#include "core/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

SharedLibrary::SharedLibrary(std::string name)
    : m_name(std::move(name))
    , m_handle(::dlopen(m_name.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = why ? why : m_name;
    }
}

void* SharedLibrary::Find(const char* symbol)
{
    if (!m_handle)
        return nullptr;
    void* found = ::dlsym(m_handle, symbol);
    if (!found)
        m_error = m_name + " has no " + symbol;
    return found;
}
