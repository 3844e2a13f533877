#pragma once

#include <cstddef>

namespace vesko {

// Room on the main thread's heap for what the start allocates (the store's objects, the window), reserved in one
// step and backed by huge pages where the system allows them. A first touch of a 4 KiB page costs 10–100 µs on a
// virtual machine, and a large store touches thousands of them before the window shows; a 2 MiB page is touched once.
// Call first thing in main(), before other threads start. Returns the bytes reserved (0 when the heap cannot grow).
std::size_t reserveStartupHeap(std::size_t room = std::size_t(16) << 20);

// Once the start is over: later growth of the heap is reserved by the allocator's usual small steps again.
void endStartupHeap();

} // namespace vesko
