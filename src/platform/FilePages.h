#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Unmaps the pages of the font files this process has mapped; answers how many mappings lost
// theirs. The font library maps each font file whole and reads a glyph's outline through the
// mapping; the kernel then maps the 64 KB or more around each read, so a window of a few
// hundred Chinese glyphs, spread over three CJK font files of 20 MB and more, keeps about
// 10 MB of them mapped long after the glyphs are drawn and kept in the framework's glyph
// caches. The pages stay in the system's file cache, and the next read of a font maps what it
// needs again. Only mappings that cannot be written are touched, so no data can be lost.
std::size_t DropFontFilePages();

// Unmaps the pages of the libraries that are loaded only because another one links them and
// whose code runs when they are set up, not after: OpenSSL, which the database library links
// and sets up at its first connection although the connection is plain TCP, and Kerberos and
// libproxy, which Qt Network links for HTTP authentication and the system's proxy settings,
// neither of which the presence socket uses. Setting them up touches code and tables spread
// over megabytes, and the kernel maps the 64 KB around each touch. Answers how many mappings
// lost their pages. Only mappings that hold no page of this process's own (a relocated table
// does) are touched; a later call into the library maps what it runs again.
// Of Qt Network and the database library, which the program loads itself when first needed,
// only the first mapping goes: the headers and the symbol and relocation tables, read while
// the library is loaded. They are loaded apart from the rest (RTLD_LOCAL) with every symbol
// bound at once, so nothing looks a symbol up in them afterwards.
std::size_t DropLoadOnlyLibraryPages();

// Addresses [begin, end) in this process.
struct AddressRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool operator==(const AddressRange&) const = default;
};

// One entry of a loaded object's dynamic section, as it is in memory.
struct DynamicEntry
{
    std::int64_t tag = 0;
    std::uint64_t value = 0;
};

// The whole pages of an object loaded at base that hold nothing but its relocation tables, by
// its dynamic section: the tables the loader applies while it loads the object, and those of
// its function calls too when every symbol was bound then (bindNow, or the object's own flags
// ask for it). Tables that touch count as one; a page shared with anything else stays. The
// loader turns the tables' places into addresses; places still relative to base count too.
std::vector<AddressRange> RelocationTablePages(std::uintptr_t base,
                                               std::span<const DynamicEntry> dynamic, bool bindNow,
                                               std::uintptr_t pageSize);

// Unmaps the relocation tables of every object loaded (RelocationTablePages): the loader reads
// them once, while it loads the object, and never again, yet they kept about 1.5 MB of the
// Qt libraries and the rest mapped for the life of the process. Only pages of clean read-only
// mappings are touched, as above. Answers how many ranges lost their pages.
std::size_t DropRelocationTables();

// Drops all three a second after the first paint of each burst of painting, so that a window's
// new texts are drawn before their pages go. Installed on the application object for the
// life of the process.
class FilePagesAfterPainting : public QObject
{
public:
    explicit FilePagesAfterPainting(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_settle;
};
