#pragma once

namespace kestrova {

// How the process's threads share the C heap.
namespace ProcessHeap {

// Every thread allocates from the main thread's heap. glibc would give each worker thread that
// allocates a heap of its own (an arena), and the pages one touches stay resident for the life
// of the process: the vault's worker alone kept about 1 MB of what its decryption and decoding
// of 1 000 accounts went through, which a shared heap hands on to the window instead. The workers
// do one call at a time, rarely together, so they hardly wait for each other on the one heap.
// Call at the start of main(), before any thread is started.
void shareOneArena();

}  // namespace ProcessHeap

}  // namespace kestrova
