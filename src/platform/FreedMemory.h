#pragma once

// Gives the memory that a closed window freed back to the system. The C library keeps freed
// heap pages for later allocations; after a big window (the video window with its pictures,
// glyph caches and player process plumbing) they would stay resident for the rest of the
// session. Cheap enough to call after any window closes; does nothing where the C library
// offers no way.
void ReturnFreedMemory();

// The same, once the event loop has deleted what the closing window left for later.
void ReturnFreedMemoryLater();

// One heap for every thread. The C library gives each thread that allocates at the same time
// as another an arena of its own, and what stays allocated there (the font configuration,
// read on a thread while the display connects) keeps the arena's slack resident beside the
// main heap's. The client's threads allocate rarely, so sharing one heap costs nothing.
// Call before the first thread starts.
void UseOneHeap();
