#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    // Releases the free pages of every arena, not only the top of the main heap.
    ::malloc_trim(0);
#endif
}

void ReturnFreedMemoryLater()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [] { ReturnFreedMemory(); });
}

void UseOneHeap()
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}
