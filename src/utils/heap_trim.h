#pragma once

// Hands the C library's free heap back to the system. A closed page frees
// its objects, but glibc keeps the freed memory mapped to the process until
// asked; without this the app would stay at the size of its busiest moment.
// Does nothing where the C library has no such call.
void trimHeap();
