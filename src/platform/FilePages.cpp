#include "platform/FilePages.h"

#include <QEvent>

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsFontFile(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.size() - dot != 4)
        return false;
    std::string_view ext = path.substr(dot + 1);
    auto is = [ext](std::string_view want) {
        return std::equal(ext.begin(), ext.end(), want.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    };
    return is("ttf") || is("ttc") || is("otf") || is("otc");
}

// OpenSSL for the database library, Kerberos and libproxy for Qt Network (see the header).
bool IsLoadOnlyLibrary(std::string_view path)
{
    const std::string_view name = path.substr(path.rfind('/') + 1);
    for (const std::string_view library :
         {"libcrypto.so", "libssl.so", "libgssapi_krb5.so", "libkrb5.so", "libk5crypto.so",
          "libkrb5support.so", "libproxy.so"}) {
        if (name.substr(0, library.size()) == library)
            return true;
    }
    return false;
}

// Qt Network and the database library: loaded apart and bound at once (see the header).
bool IsLoadedApart(std::string_view path)
{
    const std::string_view name = path.substr(path.rfind('/') + 1);
    for (const std::string_view library : {"libQt6Network.so", "libmariadb.so"}) {
        if (name.substr(0, library.size()) == library)
            return true;
    }
    return false;
}

struct Mapping
{
    unsigned long long start = 0;
    unsigned long long end = 0;
    unsigned long long offset = 0; // in the file
    bool readOnly = false;
    std::string path;
};

// Parses one "start-end perms offset dev inode path" line of /proc/PID/maps or smaps.
// Leaves mapping as it was when the line is not one.
bool ParseMapping(const char* line, Mapping& mapping)
{
    unsigned long long start = 0;
    unsigned long long end = 0;
    unsigned long long offset = 0;
    char perms[5] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%llx-%llx %4s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt)
            < 4
        || pathAt == 0)
        return false;
    mapping.start = start;
    mapping.end = end;
    mapping.offset = offset;
    std::string_view path(line + pathAt);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
        path.remove_suffix(1);
    // A mapping that can be written may hold the only copy of what was written to it.
    mapping.readOnly = perms[1] == '-';
    mapping.path.assign(path);
    return true;
}

bool Drop(const Mapping& mapping)
{
    return ::madvise(reinterpret_cast<void*>(static_cast<std::uintptr_t>(mapping.start)),
                     mapping.end - mapping.start, MADV_DONTNEED)
        == 0;
}

} // namespace

std::size_t DropFontFilePages()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return 0;
    std::size_t dropped = 0;
    char line[4096 + 256];
    Mapping mapping;
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        if (ParseMapping(line, mapping) && mapping.readOnly && !mapping.path.empty()
            && mapping.path.front() == '/' && IsFontFile(mapping.path) && Drop(mapping))
            ++dropped;
    }
    std::fclose(maps);
    return dropped;
}

std::size_t DropLoadOnlyLibraryPages()
{
    // A library's relocated tables are read-only mappings too, but their pages are this
    // process's own copies (smaps counts them as Anonymous): dropping them would lose the
    // relocations. So only mappings with none of those go, and the ranges are collected
    // before any is dropped.
    std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr)
        return 0;
    std::vector<Mapping> clean;
    Mapping mapping;
    bool candidate = false;
    char line[4096 + 256];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long long anonymousKb = 0;
        if (std::sscanf(line, "Anonymous: %llu kB", &anonymousKb) == 1) {
            if (candidate && anonymousKb == 0)
                clean.push_back(mapping);
            candidate = false;
        } else if (ParseMapping(line, mapping)) {
            candidate = mapping.readOnly && !mapping.path.empty() && mapping.path.front() == '/'
                && (IsLoadOnlyLibrary(mapping.path)
                    || (mapping.offset == 0 && IsLoadedApart(mapping.path)));
        }
    }
    std::fclose(smaps);
    return static_cast<std::size_t>(std::count_if(clean.begin(), clean.end(), Drop));
}

FilePagesAfterPainting::FilePagesAfterPainting(QObject* application)
    : QObject(application)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(1000);
    connect(&m_settle, &QTimer::timeout, this, [] {
        DropFontFilePages();
        DropLoadOnlyLibraryPages();
    });
    application->installEventFilter(this);
}

bool FilePagesAfterPainting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_settle.isActive())
        m_settle.start();
    return QObject::eventFilter(watched, event);
}
