#include "platform/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontWarmUp::FontWarmUp()
{
    try {
        // The framework's font database calls FcInit itself and finds it done; should it come
        // first after all, the library keeps one of the two configurations.
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: the framework loads the configuration when it first needs it.
    }
}

FontWarmUp::~FontWarmUp()
{
    Join();
}

void FontWarmUp::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
