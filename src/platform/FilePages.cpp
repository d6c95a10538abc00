/*
 * Frees the resident pages of file mappings this process has stopped reading: font files,
 * libraries used only while they are set up, and loaded objects' relocation tables. Each routine
 * reads this process's mapping list from /proc, keeps read-only mappings of real files, and
 * discards their pages with madvise, so a later access reads them from the file again.
 * CleanMappings also drops any mapping that holds private pages. RelocationTablePages turns a
 * dynamic section into whole-page ranges, which are then intersected with those mappings.
 * FilePagesAfterPainting runs all three once painting settles.
 */
#include "platform/FilePages.h"

#include <QEvent>

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsFontFile(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // Only a three-letter extension passes: for "a.TTC" the dot is 4 from the end, and "TTC",
    // lowered letter by letter, matches "ttc"; "a.woff" fails here.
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
    // Without a slash rfind gives npos, which wraps to 0, so the whole path is the name; matching
    // by prefix lets any version suffix through.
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
    // sscanf does not count %n in its result, so pathAt stays 0 when scanning stops before the
    // path column; mapping is assigned only after this check.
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

bool Drop(unsigned long long start, unsigned long long end)
{
    // Discards the pages; in a private file mapping they are read from the file again on the next
    // access. start must be page-aligned, as mapping bounds and the rounded table ranges are.
    return ::madvise(reinterpret_cast<void*>(static_cast<std::uintptr_t>(start)), end - start,
                     MADV_DONTNEED)
        == 0;
}

bool Drop(const Mapping& mapping)
{
    return Drop(mapping.start, mapping.end);
}

// The read-only file mappings for which wanted answers true and that hold no page of this
// process's own. A library's relocated tables are read-only mappings too, but their pages are
// this process's own copies (smaps counts them as Anonymous): dropping them would lose the
// relocations. The list is complete before any mapping is dropped.
template <typename Wanted> std::vector<Mapping> CleanMappings(Wanted wanted)
{
    std::vector<Mapping> clean;
    std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr)
        return clean;
    Mapping mapping;
    bool candidate = false;
    char line[4096 + 256];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long long anonymousKb = 0;
        // smaps prints each mapping's header line and then its counters. The Anonymous counter
        // settles the mapping read just before it, and clearing candidate keeps that mapping from
        // being added twice.
        if (std::sscanf(line, "Anonymous: %llu kB", &anonymousKb) == 1) {
            if (candidate && anonymousKb == 0)
                clean.push_back(mapping);
            candidate = false;
        } else if (ParseMapping(line, mapping)) {
            candidate = mapping.readOnly && !mapping.path.empty() && mapping.path.front() == '/'
                && wanted(mapping);
        }
    }
    std::fclose(smaps);
    return clean;
}

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

struct LoadedObjects
{
    bool bindNow = false;
    std::uintptr_t pageSize = 4096;
    bool mappingsRead = false;
    std::vector<Mapping> clean;
    std::size_t dropped = 0;
};

// Called for each loaded object while the loader holds its lock, so that no object is loaded
// or unloaded, and no mapping replaced, between reading the mappings and dropping pages.
int DropObjectRelocationTables(dl_phdr_info* info, std::size_t /*size*/, void* data)
{
    auto& objects = *static_cast<LoadedObjects*>(data);
    // Read in the first callback, not before the walk, so the list is taken under the loader's
    // lock and matches the objects walked.
    if (!objects.mappingsRead) {
        objects.clean = CleanMappings([](const Mapping&) { return true; });
        objects.mappingsRead = true;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC)
            continue;
        std::vector<DynamicEntry> dynamic;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry)
            dynamic.push_back({static_cast<std::int64_t>(entry->d_tag), entry->d_un.d_val});
        for (const AddressRange& table :
             RelocationTablePages(info->dlpi_addr, dynamic, objects.bindNow, objects.pageSize)) {
            // Only the part of a table lying in a clean mapping is dropped, so pages of a mapping
            // with private pages stay; max and min of page-aligned bounds stay page-aligned. A
            // table spanning two clean mappings counts twice.
            for (const Mapping& mapping : objects.clean) {
                const auto start = std::max<unsigned long long>(mapping.start, table.begin);
                const auto end = std::min<unsigned long long>(mapping.end, table.end);
                if (start < end && Drop(start, end))
                    ++objects.dropped;
            }
        }
    }
    return 0;
}

} // namespace

std::vector<AddressRange> RelocationTablePages(std::uintptr_t base,
                                               std::span<const DynamicEntry> dynamic, bool bindNow,
                                               std::uintptr_t pageSize)
{
    struct Table
    {
        std::int64_t placeTag;
        std::int64_t sizeTag;
        bool callsOnly; // applied at load only when the object is bound at once
    };
    // A lazily bound object reads its DT_JMPREL relocations again at the first call through each
    // entry, so that table counts only when the object is bound at once.
    constexpr Table Tables[] = {
        {DT_RELA, DT_RELASZ, false},
        {DT_REL, DT_RELSZ, false},
        {DT_RELR, DT_RELRSZ, false},
        {DT_JMPREL, DT_PLTRELSZ, true},
    };
    // A tag missing from the section reads as 0, which the loop below treats as no table.
    auto value = [dynamic](std::int64_t tag) -> std::uint64_t {
        for (const DynamicEntry& entry : dynamic) {
            if (entry.tag == tag)
                return entry.value;
        }
        return 0;
    };
    bindNow =
        bindNow || (value(DT_FLAGS) & DF_BIND_NOW) != 0 || (value(DT_FLAGS_1) & DF_1_NOW) != 0;

    std::vector<AddressRange> tables;
    for (const Table& table : Tables) {
        std::uintptr_t place = value(table.placeTag);
        const std::uintptr_t size = value(table.sizeTag);
        if (place == 0 || size == 0 || (table.callsOnly && !bindNow))
            continue;
        // A place below base is still an offset from the load address; one at or above base is
        // taken as already relocated.
        if (place < base)
            place += base;
        tables.push_back({place, place + size});
    }
    std::sort(tables.begin(), tables.end(),
              [](const AddressRange& a, const AddressRange& b) { return a.begin < b.begin; });

    std::vector<AddressRange> pages;
    // Sorted ranges that overlap or touch merge: [0x1000,0x1800) and [0x1800,0x2300) become
    // [0x1000,0x2300).
    for (std::size_t i = 0; i < tables.size();) {
        AddressRange joined = tables[i];
        for (++i; i < tables.size() && tables[i].begin <= joined.end; ++i)
            joined.end = std::max(joined.end, tables[i].end);
        // Begin rounds up and end rounds down, so a page shared with other data stays: with
        // 4096-byte pages [0x1200,0x5100) gives [0x2000,0x5000), while [0x1200,0x1f00) gives begin
        // 0x2000 past end 0x1000, so no range.
        const std::uintptr_t begin = (joined.begin + pageSize - 1) / pageSize * pageSize;
        const std::uintptr_t end = joined.end / pageSize * pageSize;
        if (begin < end)
            pages.push_back({begin, end});
    }
    return pages;
}

std::size_t DropFontFilePages()
{
    // The plain maps list suffices here: font mappings are chosen by name and write permission
    // only, with no Anonymous check.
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
    const std::vector<Mapping> clean = CleanMappings([](const Mapping& mapping) {
        // Load-only libraries lose every clean mapping; Qt Network and the database library lose
        // only the one at file offset 0.
        return IsLoadOnlyLibrary(mapping.path)
            || (mapping.offset == 0 && IsLoadedApart(mapping.path));
    });
    return static_cast<std::size_t>(std::count_if(
        clean.begin(), clean.end(), [](const Mapping& mapping) { return Drop(mapping); }));
}

std::size_t DropRelocationTables()
{
    LoadedObjects objects;
    objects.bindNow = IsSet("LD_BIND_NOW");
    objects.pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    ::dl_iterate_phdr(DropObjectRelocationTables, &objects);
    return objects.dropped;
}

FilePagesAfterPainting::FilePagesAfterPainting(QObject* application)
    : QObject(application)
{
    // The timer is started only while idle, so paints within the second do not push it back: the
    // drop runs one second after a burst's first paint, even if painting goes on.
    m_settle.setSingleShot(true);
    m_settle.setInterval(1000);
    connect(&m_settle, &QTimer::timeout, this, [] {
        DropFontFilePages();
        DropLoadOnlyLibraryPages();
        DropRelocationTables();
    });
    // A filter on the application object sees every object's events, so a paint of any widget
    // starts the timer.
    application->installEventFilter(this);
}

bool FilePagesAfterPainting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_settle.isActive())
        m_settle.start();
    // The base answer is false, so every event still reaches its target.
    return QObject::eventFilter(watched, event);
}
