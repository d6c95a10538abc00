/*
 * Discards the resident pages of read-only font file mappings one second after painting begins.
 * DropFontFilePages walks /proc/self/maps line by line and advises away each matching mapping.
 * FontPagesAfterPainting, installed on the application object, starts a single-shot timer on a
 * paint while the timer is idle and calls DropFontFilePages when it fires.
 */
#include "platform/FontPages.h"

#include <QEvent>

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>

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

} // namespace

std::size_t DropFontFilePages()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return 0;
    std::size_t dropped = 0;
    char line[4096 + 256];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        // start-end perms offset dev inode path
        unsigned long long start = 0;
        unsigned long long end = 0;
        char perms[5] = {};
        int pathAt = 0;
        // The offset, device and inode are skipped, so three conversions are enough; %n is not
        // counted, and pathAt stays 0 when scanning stops before the path column.
        if (std::sscanf(line, "%llx-%llx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3
            || pathAt == 0)
            continue;
        std::string_view path(line + pathAt);
        while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
            path.remove_suffix(1);
        // A mapping that can be written may hold the only copy of what was written to it.
        if (perms[1] != '-' || path.empty() || path.front() != '/' || !IsFontFile(path))
            continue;
        // MADV_DONTNEED discards the pages; the next read of the font maps them from the file
        // again. The count is of mappings, not pages.
        if (::madvise(reinterpret_cast<void*>(static_cast<std::uintptr_t>(start)), end - start,
                      MADV_DONTNEED)
            == 0)
            ++dropped;
    }
    std::fclose(maps);
    return dropped;
}

FontPagesAfterPainting::FontPagesAfterPainting(QObject* application)
    : QObject(application)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(1000);
    connect(&m_settle, &QTimer::timeout, this, [] { DropFontFilePages(); });
    application->installEventFilter(this);
}

bool FontPagesAfterPainting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_settle.isActive())
        m_settle.start();
    return QObject::eventFilter(watched, event);
}
