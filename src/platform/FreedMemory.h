#pragma once

// Gives the memory that a closed window freed back to the system. The C library keeps freed
// heap pages for later allocations; after a big window (the video window with its pictures,
// glyph caches and player process plumbing) they would stay resident for the rest of the
// session. Cheap enough to call after any window closes; does nothing where the C library
// offers no way.
void ReturnFreedMemory();

// The same, once the event loop has deleted what the closing window left for later.
void ReturnFreedMemoryLater();
