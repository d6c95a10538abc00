#include "platform/FilePages.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t FileBytes = 1 << 20;

// kB of the mapping at address resident in this process, from /proc/self/smaps.
long ResidentKb(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    char head[32];
    std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(address));
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(head, 0) == 0)
            inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::atol(line.c_str() + 4);
    }
    return -1;
}

// A file, every byte its offset's low byte, of which FileBytes bytes from offset (a multiple
// of the page size) are mapped and read (and written, when the mapping allows it) so that
// all their pages are resident.
struct MappedFile
{
    // protAfter, when given, replaces prot once the pages are read and written, as the
    // loader makes a library's relocated tables read-only after writing them.
    MappedFile(const QString& path, int prot, int flags, int protAfter = -1, long offset = 0)
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        std::string bytes(FileBytes + static_cast<std::size_t>(offset), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        data = static_cast<char*>(::mmap(nullptr, FileBytes, prot, flags, fd, offset));
        ::close(fd);
        EXPECT_NE(data, MAP_FAILED);
        volatile char sum = 0;
        for (std::size_t i = 0; i < FileBytes; i += 4096)
            sum = sum + data[i];
        if ((prot & PROT_WRITE) != 0)
            data[0] = 'W';
        if (protAfter >= 0) {
            EXPECT_EQ(::mprotect(data, FileBytes, protAfter), 0);
        }
    }
    ~MappedFile() { ::munmap(data, FileBytes); }
    // Whether the mapping still reads as written: the file's bytes, or the write made to it.
    bool Intact(bool written) const
    {
        for (std::size_t i = 0; i < FileBytes; ++i) {
            const char want = (i == 0 && written) ? 'W' : static_cast<char>(i);
            if (data[i] != want)
                return false;
        }
        return true;
    }
    char* data = nullptr;
};

// One file to map: its name, how it is mapped, and whether drop must take its pages.
struct MapCase
{
    const char* name;
    int prot;
    int flags;
    int protAfter; // see MappedFile; -1 for none
    bool dropped;
    long offset = 0; // where in the file the mapping starts
};

// Maps every case's file whole in a folder of its own, calls drop (which must answer at least
// atLeast mappings), and checks which mappings lost their pages and that each still reads
// as it was: a dropped one maps the file's pages anew.
void ExpectDropsAlone(std::span<const MapCase> cases, std::size_t (*drop)(), std::size_t atLeast)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::unique_ptr<MappedFile>> files;
    for (const MapCase& c : cases) {
        files.push_back(std::make_unique<MappedFile>(dir.filePath(QString::fromLatin1(c.name)),
                                                     c.prot, c.flags, c.protAfter, c.offset));
        ASSERT_GE(ResidentKb(files.back()->data), long(FileBytes / 1024)) << c.name;
    }

    EXPECT_GE(drop(), atLeast);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MapCase& c = cases[i];
        if (c.dropped)
            EXPECT_EQ(ResidentKb(files[i]->data), 0) << c.name;
        else
            EXPECT_GE(ResidentKb(files[i]->data), long(FileBytes / 1024)) << c.name;
        EXPECT_TRUE(files[i]->Intact((c.prot & PROT_WRITE) != 0)) << c.name;
    }
}

TEST(FilePages, DropsTheReadOnlyMappingsOfFontFilesAlone)
{
    const MapCase cases[] = {
        {"song.ttf", PROT_READ, MAP_PRIVATE, -1, true},
        {"CJK.OTC", PROT_READ, MAP_SHARED, -1, true},
        {"sans.otf", PROT_READ, MAP_PRIVATE, -1, true},
        {"notes.txt", PROT_READ, MAP_PRIVATE, -1, false},
        {"ttf", PROT_READ, MAP_PRIVATE, -1, false},
        // Its written page exists only in this process: it must stay.
        {"edited.ttc", PROT_READ | PROT_WRITE, MAP_PRIVATE, -1, false},
    };
    ExpectDropsAlone(cases, DropFontFilePages, 3);
}

TEST(FilePages, DropsTheCleanMappingsOfLoadOnlyLibrariesAlone)
{
    const MapCase cases[] = {
        {"libcrypto.so.3", PROT_READ, MAP_PRIVATE, -1, true},
        {"libssl.so.3", PROT_READ | PROT_EXEC, MAP_PRIVATE, -1, true},
        {"libgssapi_krb5.so.2", PROT_READ, MAP_PRIVATE, -1, true},
        {"libcurl.so.4", PROT_READ, MAP_PRIVATE, -1, false},
        {"mylibcrypto.so.3", PROT_READ, MAP_PRIVATE, -1, false},
        // Relocated, then made read-only: its written page exists only in this process.
        {"libkrb5.so.3", PROT_READ | PROT_WRITE, MAP_PRIVATE, PROT_READ, false},
        {"libk5crypto.so.3", PROT_READ | PROT_WRITE, MAP_PRIVATE, -1, false},
        // Loaded apart: the tables at the start of the file go, the code and data stay.
        {"libQt6Network.so.6", PROT_READ, MAP_PRIVATE, -1, true},
        {"libmariadb.so.3", PROT_READ, MAP_PRIVATE, -1, true},
        {"libmariadb.so.3.3", PROT_READ | PROT_EXEC, MAP_PRIVATE, -1, false, 4096},
        {"libQt6Network.so.6.4.2", PROT_READ, MAP_PRIVATE, -1, false, 8192},
    };
    ExpectDropsAlone(cases, DropLoadOnlyLibraryPages, 5);
}

// The real library, set up and called again after its pages went.
TEST(FilePages, ALibraryRunsAgainAfterItsPagesAreDropped)
{
    void* ssl = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(ssl, nullptr) << ::dlerror();
    using Init = int (*)(std::uint64_t, const void*);
    using Version = const char* (*)(int);
    const auto init = reinterpret_cast<Init>(::dlsym(ssl, "OPENSSL_init_ssl"));
    const auto version = reinterpret_cast<Version>(::dlsym(ssl, "OpenSSL_version"));
    ASSERT_TRUE(init != nullptr && version != nullptr);
    ASSERT_EQ(init(0, nullptr), 1);
    const std::string before = version(0);

    EXPECT_GE(DropLoadOnlyLibraryPages(), 2u);

    EXPECT_EQ(version(0), before);
    EXPECT_EQ(init(0, nullptr), 1);
}

TEST(FilePages, RelocationTablePagesAreTheWholePagesOfTheTablesTheLoaderIsDoneWith)
{
    constexpr std::uintptr_t Base = 0x7f0000000000;
    constexpr std::uintptr_t Page = 4096;
    struct Case
    {
        const char* name;
        std::vector<DynamicEntry> dynamic;
        bool bindNow;
        std::vector<AddressRange> pages;
    };
    // Places relative to the base, as in the file, unless the case says otherwise.
    const Case cases[] = {
        {"bound at once: both tables, as one",
         {{DT_RELA, 0x1100},
          {DT_RELASZ, 0x5000},
          {DT_JMPREL, 0x6100},
          {DT_PLTRELSZ, 0x2000},
          {DT_FLAGS, DF_BIND_NOW}},
         false,
         {{Base + 0x2000, Base + 0x8000}}},
        {"bound at once by the other flag",
         {{DT_RELA, 0x1100},
          {DT_RELASZ, 0x5000},
          {DT_JMPREL, 0x6100},
          {DT_PLTRELSZ, 0x2000},
          {DT_FLAGS_1, DF_1_NOW}},
         false,
         {{Base + 0x2000, Base + 0x8000}}},
        {"bound at once by the environment",
         {{DT_RELA, 0x1100}, {DT_RELASZ, 0x5000}, {DT_JMPREL, 0x6100}, {DT_PLTRELSZ, 0x2000}},
         true,
         {{Base + 0x2000, Base + 0x8000}}},
        {"bound lazily: the function-call table stays",
         {{DT_RELA, 0x1100}, {DT_RELASZ, 0x5000}, {DT_JMPREL, 0x6100}, {DT_PLTRELSZ, 0x2000}},
         false,
         {{Base + 0x2000, Base + 0x6000}}},
        {"places the loader made addresses",
         {{DT_RELA, Base + 0x1000}, {DT_RELASZ, 0x3000}, {DT_FLAGS, DF_BIND_NOW}},
         false,
         {{Base + 0x1000, Base + 0x4000}}},
        {"apart: two ranges, the first without its shared last page",
         {{DT_REL, 0x1000}, {DT_RELSZ, 0x2800}, {DT_RELR, 0x9000}, {DT_RELRSZ, 0x1000}},
         false,
         {{Base + 0x1000, Base + 0x3000}, {Base + 0x9000, Base + 0xa000}}},
        {"within one page: nothing",
         {{DT_RELA, 0x1010}, {DT_RELASZ, 0xfe0}, {DT_FLAGS, DF_BIND_NOW}},
         false,
         {}},
        {"no tables", {{DT_FLAGS, DF_BIND_NOW}, {DT_STRTAB, 0x400}}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelocationTablePages(Base, c.dynamic, c.bindNow, Page), c.pages) << c.name;
}

// Where a section of a loaded library is in this process, read from its file's section headers.
AddressRange LoadedSection(const char* file, std::uintptr_t base, const char* name)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return {};
    Elf64_Ehdr elf;
    std::memcpy(&elf, bytes.data(), sizeof elf);
    std::vector<Elf64_Shdr> sections(elf.e_shnum);
    std::memcpy(sections.data(), bytes.data() + elf.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    const char* names = bytes.data() + sections.at(elf.e_shstrndx).sh_offset;
    for (const Elf64_Shdr& section : sections) {
        if (std::strcmp(names + section.sh_name, name) == 0)
            return {base + section.sh_addr, base + section.sh_addr + section.sh_size};
    }
    return {};
}

// Whether the page at address is mapped in this process now.
bool Mapped(std::uintptr_t address)
{
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const auto at = static_cast<off_t>(address / 4096 * sizeof entry);
    const bool read = ::pread(pagemap, &entry, sizeof entry, at) == sizeof entry;
    ::close(pagemap);
    return read && (entry >> 63) != 0;
}

// Qt Core's own tables, found by its file rather than by its dynamic section: their whole
// pages go, the pages they share with the symbol tables and the code stay, and Qt still runs
// and loads a library that looks its symbols up.
TEST(FilePages, TheRelocationTablesOfTheLoadedLibrariesGoAndTheyRunOn)
{
    Dl_info info;
    link_map* core = nullptr;
    ASSERT_NE(::dladdr1(reinterpret_cast<void*>(&qVersion), &info, reinterpret_cast<void**>(&core),
                        RTLD_DL_LINKMAP),
              0);
    const AddressRange dyn = LoadedSection(info.dli_fname, core->l_addr, ".rela.dyn");
    const AddressRange plt = LoadedSection(info.dli_fname, core->l_addr, ".rela.plt");
    ASSERT_TRUE(dyn.begin != 0 && plt.begin == dyn.end) << info.dli_fname;
    const std::uintptr_t first = (dyn.begin + 4095) / 4096 * 4096;
    const std::uintptr_t last = plt.end / 4096 * 4096; // the first page beyond
    ASSERT_GT(last - first, 16u * 4096);
    volatile char read = 0;
    std::size_t mapped = 0;
    for (std::uintptr_t page = first - 4096; page <= last; page += 4096) {
        read = read + *reinterpret_cast<const char*>(page);
        mapped += Mapped(page) ? 1 : 0;
    }
    ASSERT_EQ(mapped, (last - first) / 4096 + 2);

    EXPECT_GT(DropRelocationTables(), 10u);

    std::size_t stayed = 0;
    for (std::uintptr_t page = first; page < last; page += 4096)
        stayed += Mapped(page) ? 1 : 0;
    EXPECT_EQ(stayed, 0u);
    EXPECT_TRUE(Mapped(first - 4096)) << "shares its page with the version tables";
    EXPECT_TRUE(Mapped(last)) << "the code that follows";

    EXPECT_EQ(QByteArray("用户").toUpper().size(), 6);
    void* network = ::dlopen("libQt6Network.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(network, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(network, "_ZN10QUdpSocketC1EP7QObject"), nullptr);
}

TEST(FilePages, FontsDroppedAfterAWindowIsPainted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FilePagesAfterPainting afterPainting(qApp);
    const MappedFile font(dir.filePath(QStringLiteral("song.ttf")), PROT_READ, MAP_PRIVATE);
    QLabel label(QStringLiteral("用户名"));
    label.show();

    QElapsedTimer waited;
    waited.start();
    while (ResidentKb(font.data) != 0 && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ResidentKb(font.data), 0);
}

} // namespace
