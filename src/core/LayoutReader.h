#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/GraphModel.h"

// Why a file was rejected.
enum class LayoutErrorKind {
    None,
    CannotOpen,        // missing, no access, a directory
    ReadFailed,        // an I/O error while reading
    NoHeader,          // empty, or only "%" lines
    BadHeader,         // not two integers the way "%d %d " reads them, or beyond 32 bits
    BadCounts,         // n < 1 or m < 0
    TooLarge,          // n + 2m beyond 32 bits, or memory that cannot be had
    MissingVertexLine, // the file ends before the n-th vertex line
    MissingCoordinate, // a vertex line without an x or a y token
    BadCoordinate,     // a coordinate that is not finite
    TooManyNeighbours, // more than 2m neighbour numbers in all
    CorruptData,       // compressed data that is damaged or ends early
    Cancelled,         // the caller's cancel flag was set
};

struct LayoutReadResult {
    LayoutErrorKind kind = LayoutErrorKind::None;
    std::string path;    // the file as given
    int64_t line = 0;    // 1-based line of the (decompressed) text where the fault lies; 0 if none
    char coordinate = 0; // 'x' or 'y' for MissingCoordinate and BadCoordinate
    int systemError = 0; // errno for CannotOpen and ReadFailed
    explicit operator bool() const { return kind == LayoutErrorKind::None; }
    // The user-facing text (Simplified Chinese), naming the file, the line and the reason.
    std::string Message() const;
};

// Called about every 4 MiB of a file with the bytes read so far and the file's size (0 when
// unknown), on the reading thread; for a stream also at the start and every 20 ms or so while
// it waits. Lets a caller show progress and keep its window alive.
using LayoutProgress = std::function<void(uint64_t done, uint64_t total)>;

// Reads a ".layout" file into a fresh model. On success the fresh model replaces `graph`
// (the old one is released); on any error `graph` is left exactly as it was. Never throws,
// prints or exits; reads the file in one pass with fixed buffers, stops at the first decided
// result (an error, or the n-th vertex line), and allocates the five blocks after the header:
// never larger than what the rest of a file of known size could fill, and for an input of
// unknown size grown as its bytes come. Data compressed with gzip, xz or zstd, as its first
// bytes tell whatever the name, is read as the text it holds, with line numbers of that text;
// progress then counts the compressed bytes. A FIFO, device or pipe is read as its bytes come,
// waited for without blocking the open. With `cancel` set (from any thread) the read ends soon
// with Cancelled.
LayoutReadResult ReadLayoutFile(const char* path, GraphModel& graph,
                                const LayoutProgress& progress = {},
                                const std::atomic<bool>* cancel = nullptr);

// The same from a descriptor already open (standard input, say), which stays the caller's: a
// regular file from its current offset, anything else to its end. `name` is used in messages.
LayoutReadResult ReadLayoutDescriptor(int fd, const char* name, GraphModel& graph,
                                      const LayoutProgress& progress = {},
                                      const std::atomic<bool>* cancel = nullptr);

// The same rules over bytes in memory (tests, fuzzing). `name` is used in messages.
LayoutReadResult ReadLayoutBuffer(const char* data, std::size_t size, GraphModel& graph,
                                  const char* name = "");
