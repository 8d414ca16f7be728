#pragma once
// How the programs' allocator keeps the memory they free, set before any work.

namespace norva::platform {

// Blocks of up to hundreds of megabytes come from the heap and stay there once freed, so that an
// edit of a big sheet and its undo reuse the pages the step before them touched, instead of
// mapping and faulting in fresh ones for every buffer (a tenth of such a step's time). What
// stays is capped: free memory past the cap at the top of the heap goes back to the system.
// The worker threads share two arenas, so that what a load keeps is not spread over one per
// worker.
void keep_freed_memory();

// Called between requests: once a request grew the resident set since the last trim by more than
// half of what it held then (4 to 64 MiB; an open or a big command leaves gigabytes between the
// blocks it kept), the free memory, wherever it lies, goes back to the system; a request that
// grew nothing has nothing new to give back.
void return_freed_memory();

// Gives back every free page at once, whatever the last request did: after a document was
// destroyed the resident set only shrinks, which `return_freed_memory` never counts as reason to
// trim.
void return_all_freed_memory();

}  // namespace norva::platform
