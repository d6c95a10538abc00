/*
 * Holds the paging state of the main window's list: a fixed table of the four categories, and a
 * browser that counts a list's rows through the store, derives the page count and reads one page
 * of texts into RowTexts. Callers set CurrentCategory and CurrentPage themselves. Counter uses the
 * ItemCount of the last successful Count.
 */
#include "client/ContentBrowser.h"

#include "db/Activation.h"
#include "db/ContentPages.h"
#include "db/DbSession.h"

const std::vector<Category>& Categories()
{
    // A function-local static is built once, on the first call, and returned by reference, so
    // callers may keep references to its elements.
    static const std::vector<Category> all = {
        {Category::Kind::Torrents, "种子", "你正在浏览种子", "个种子"},
        {Category::Kind::Videos, "视频", "你正在浏览视频", "个视频"},
        {Category::Kind::Board, "留言板", "你正在浏览留言板", "条留言"},
        {Category::Kind::QuickPosts, "快贴", "你正在浏览快贴", "条快贴"},
    };
    return all;
}

const Category& CategoryOfKind(Category::Kind kind)
{
    for (const auto& c : Categories())
        if (c.kind == kind)
            return c;
    // Not reached for any of the four listed kinds; a kind missing from the table would fall back
    // to the first category.
    return Categories().front();
}

ContentBrowser::ContentBrowser(DbSession& db)
    : m_db(db)
{
}

bool ContentBrowser::Count(Category::Kind list)
{
    const std::optional<int> count = CountItems(m_db, list);
    if (!count)
        return false;
    // ItemCount and PageCount are written only together, after a successful count, so a failure
    // leaves both as they were.
    ItemCount = *count;
    PageCount = PageCountFor(ItemCount);
    return true;
}

bool ContentBrowser::FetchPage(int page, Category::Kind list)
{
    if (ReadPage(page, list))
        return true;
    // The logged caption is the current category's, which differs from list when a list other than
    // the one on display is fetched.
    qCWarning(lcDb) << "page" << page << "of" << Current().caption << "could not be read";
    return false;
}

bool ContentBrowser::ReadPage(int page, Category::Kind list)
{
    // Cleared first, so a failed read leaves RowTexts empty instead of holding the previous page.
    RowTexts.clear();
    if (list == Category::Kind::Board) {
        const auto posts = ReadBoardPage(m_db, page);
        if (!posts)
            return false;
        // Each board row joins name and text with a colon: user "a" with text "hi" gives "a:hi".
        for (const BoardPost& post : *posts)
            RowTexts.push_back(post.user + ":" + post.text);
        return true;
    }
    const auto titles = ReadTitlePage(m_db, list, page);
    if (!titles)
        return false;
    RowTexts = *titles;
    return true;
}

QString ContentBrowser::Counter() const
{
    return "共" + QString::number(ItemCount) + Current().counterWord;
}

EntryOpening OpenEntry(DbSession& db, ListKind list, const std::string& title,
                       const std::string& user)
{
    // A straight pass-through; the lookup and any score check are Activate's.
    return Activate(db, list, title, user);
}
