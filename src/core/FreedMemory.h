#pragma once

// Hands the pages that the heap keeps free back to the system, so that a large allocation
// made next finds them there rather than beside them. Takes a few milliseconds on a large heap.
void ReturnFreedMemory();
