#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/GraphModel.h"
#include "core/GraphText.h"
#include "core/LayoutParser.h"
#include "core/LayoutReader.h"
#include "core/WorkerPool.h"

// What a read of some bytes gives: its result, and the whole model as text with a mark when
// the storage breaks its invariants (it never should).
struct Outcome {
    LayoutReadResult result;
    std::string dump;
};

inline std::string Dump(const GraphModel& g) {
    if (!g.IsLoaded())
        return "<empty>";
    return GraphText(g) + (g.HoldsInvariants() ? "" : "<broken>\n");
}

inline const char* KindName(LayoutErrorKind kind) {
    switch (kind) {
    case LayoutErrorKind::None:
        return "None";
    case LayoutErrorKind::CannotOpen:
        return "CannotOpen";
    case LayoutErrorKind::ReadFailed:
        return "ReadFailed";
    case LayoutErrorKind::NoHeader:
        return "NoHeader";
    case LayoutErrorKind::BadHeader:
        return "BadHeader";
    case LayoutErrorKind::BadCounts:
        return "BadCounts";
    case LayoutErrorKind::TooLarge:
        return "TooLarge";
    case LayoutErrorKind::MissingVertexLine:
        return "MissingVertexLine";
    case LayoutErrorKind::MissingCoordinate:
        return "MissingCoordinate";
    case LayoutErrorKind::BadCoordinate:
        return "BadCoordinate";
    case LayoutErrorKind::TooManyNeighbours:
        return "TooManyNeighbours";
    case LayoutErrorKind::CorruptData:
        return "CorruptData";
    case LayoutErrorKind::Cancelled:
        return "Cancelled";
    }
    return "?";
}

// The bytes whole.
inline Outcome Load(const std::string& text) {
    GraphModel g;
    Outcome o{ReadLayoutBuffer(text.data(), text.size(), g, "t.layout"), ""};
    o.dump = Dump(g);
    return o;
}

// The same bytes fed in pieces of `piece` bytes, as a file read delivers them.
inline Outcome LoadInPieces(const std::string& text, std::size_t piece, bool sized = true) {
    LayoutParser parser("t.layout", sized ? static_cast<int64_t>(text.size()) : -1);
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (!parser.Feed(text.data() + at, std::min(piece, text.size() - at)))
            break;
    Outcome o{parser.Finish(), ""};
    o.dump = Dump(parser.Model());
    return o;
}

// The parallel parse over bytes in memory, in chunks of about `chunk` bytes.
inline Outcome LoadInChunks(const std::string& text, std::size_t chunk) {
    static WorkerPool pool(4);
    GraphModel g;
    Outcome o{ReadLayoutBufferChunked(text.data(), text.size(), g, "t.layout", pool, chunk), ""};
    o.dump = Dump(g);
    return o;
}
