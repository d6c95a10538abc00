#pragma once

#include <thread>

// Loads the system's font configuration on a thread of its own while the program connects to
// the display. The first window's first text needs it, and reading it (the configuration
// files and the font caches) is the largest single piece of work before the login dialog
// shows; the connection mostly waits on the display server, so the two overlap on any
// machine with a second core. Join() (or the destructor) waits for it.
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void Join();

private:
    std::thread m_thread;
};
