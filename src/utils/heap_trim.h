#pragma once

// Hands the C library's free heap back to the system. A closed page frees
// its objects, but glibc keeps the freed memory mapped to the process until
// asked; without this the app would stay at the size of its busiest moment.
// Does nothing where the C library has no such call.
void trimHeap();

// One heap for every thread. glibc gives each thread that allocates its own
// arena, and what the picture decoders, the body parser and the loaders free
// in theirs stays scattered and mapped; with one heap the app stays about a
// fifth smaller after reading and starts no slower. Called first in main(),
// before any thread exists.
void limitHeapArenas();
