#pragma once

// The four shared lists of the main window, in the order of their buttons.
enum class ListKind {
    Torrents,
    Videos,
    Board,
    QuickPosts
};
