#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/CoordinateText.h"
#include "core/GraphModel.h"
#include "core/LayoutBytes.h"
#include "core/LayoutReader.h"
#include "core/NeighbourList.h"

// The layout format as a push parser: bytes go in as they are read, in pieces of any size, and
// nothing is copied or allocated per line, token or vertex. Splitting the input differently
// never changes the result.
class WorkerPool;

class LayoutParser final {
public:
    // `totalSize` is the input's full size when known (-1 otherwise): the blocks are then never
    // larger than what the rest of the input can fill, however large the header's counts.
    LayoutParser(const char* name, int64_t totalSize);
    ~LayoutParser();
    LayoutParser(const LayoutParser&) = delete;
    LayoutParser& operator=(const LayoutParser&) = delete;

    // Takes the next bytes; false once the result is decided (an error, or all vertex lines
    // read), after which more input is not needed.
    bool Feed(const char* data, std::size_t size);
    // Ends the input. On success Model() holds the graph.
    LayoutReadResult Finish();

    // Takes the next bytes like Feed, but reads the whole vertex lines among them in chunks of
    // about `chunkBytes`, split at line ends, parsed on the threads of `pool` (kChunksPerThread
    // a thread at a time) and stitched in order; the lines before them and a line that runs on
    // beyond them are read as Feed reads them, however long. The result is exactly Feed's.
    static constexpr std::size_t kChunksPerThread = 4;
    void FeedChunked(const char* data, std::size_t size, WorkerPool& pool, std::size_t chunkBytes);

    GraphModel& Model() { return m_model; }
    // Whether more input can still change the result.
    bool NeedsInput() const { return m_phase != Phase::Done && m_phase != Phase::Failed; }
    // The 1-based line the parse has reached.
    int64_t Line() const { return m_line; }

private:
    enum class Phase : uint8_t {
        Bom,
        LineStart,
        Comment,
        Header,
        HeaderRest,
        Vertex,
        Done,
        Failed
    };
    enum class VertexState : uint8_t { XSep, XTok, YSep, YTok, Neighbours, SkipLine };
    enum class HeaderState : uint8_t { Ws1, Sign1, Digits1, Ws2, Sign2, Digits2 };

    void FeedText(const char* p, const char* e);
    const char* FeedHeader(const char* p, const char* e);
    bool TakeHeaderNumber();
    void StartVertices(int64_t offset);
    // For an input of unknown size: blocks with room for what `bytes` more can fill; false
    // (the parse failed) when they cannot be had.
    bool Reserve(int64_t bytes);
    const char* FeedVertices(const char* p, const char* e);
    const char* StartCoordinate(const char* p, const char* e);
    const char* ContinueCoordinate(const char* p, const char* e);
    const char* ReadNeighbours(const char* p, const char* e);
    // The quick path: whole lines of the usual form from p while they start before quickEnd;
    // returns where the first other line starts.
    const char* QuickLines(const char* p, const char* quickEnd, const char* end);
    bool StoreCoordinate(bool finite, double value, bool isY);
    void BeginLine();
    void EndLine();
    void Fail(LayoutErrorKind kind, int64_t line, char coordinate = 0);
    void EndInput();

    // The blocks the parse writes into, owned elsewhere: the model's, or for a chunk parser a
    // region of the whole parser's arena (one allocation for all of them, given back at once,
    // where dozens of blocks each mapped and unmapped on their own cost as much as several
    // rounds) or, where that is too small, its own model's.
    struct Blocks {
        VertexRecord* records = nullptr;
        double* x = nullptr;
        double* y = nullptr;
        int32_t* slots = nullptr;
        int64_t recordRoom = 0; // what a chunk parser's blocks hold
        int64_t slotRoom = 0;
    };
    void UseModelBlocks(int64_t records, int64_t slots);

    // A chunk's parse: vertex lines only, from the chunk's first line, within the limits of
    // `whole` (so that a limit a chunk reaches, the whole file reaches by the same line).
    bool StartChunk(const LayoutParser& whole, int64_t bytes);
    static int64_t ChunkRegionBytes(int64_t records, int64_t slots);
    void UseRegion(char* region, int64_t records, int64_t slots);
    // Takes the lines a chunk parsed into the model; false once the result is decided.
    struct ChunkPlace {
        int64_t lines = 0; // lines taken
        int64_t index = 0; // the first one's vertex
        int64_t slot = 0;  // the first one's slot 0
    };
    bool StitchChunk(const LayoutParser& chunk, ChunkPlace& place);
    bool FinishChunk(const LayoutParser& chunk);
    bool LineLimitsHold(int64_t count);
    layout_bytes::LineLimits Limits() const { return {m_recordCap, m_slotCap, m_neighbourLimit}; }
    void CopyChunk(const LayoutParser& chunk, const ChunkPlace& place);
    // Pieces of the model's blocks that a round of `bytes` vertex-line bytes will likely fill
    // after the `done` bytes before it, and that no earlier round populated.
    struct MemoryPiece {
        char* first = nullptr;
        std::size_t size = 0;
    };
    void PiecesAhead(int64_t done, int64_t bytes, std::vector<MemoryPiece>& pieces);
    // FeedChunked's parts.
    struct RoundChunk {
        const char* first = nullptr;
        const char* last = nullptr;
        bool ready = false; // its parser has blocks
        ChunkPlace place;
    };
    const char* FeedToLineStart(const char* p, const char* e);
    void PrepareChunks(std::size_t perRound, std::size_t chunkBytes, std::size_t size);
    static std::size_t SplitRound(const char*& p, const char* end, std::size_t chunkBytes,
                                  std::vector<RoundChunk>& round);
    std::size_t ParseRound(std::vector<RoundChunk>& round, std::size_t count,
                           const std::vector<MemoryPiece>& ahead, WorkerPool& pool);

    GraphModel m_model;
    std::vector<std::unique_ptr<LayoutParser>> m_chunks; // the chunk parsers, kept for reuse
    char* m_chunkArena = nullptr;                        // their blocks, while they fit
    std::size_t m_chunkRegions = 0;                      // the arena's regions
    int64_t m_chunkRegionBytes = 0;                      // and each one's size and room
    int64_t m_chunkRegionRecords = 0;
    int64_t m_chunkRegionSlots = 0;
    int64_t m_vertexOffset = 0; // where the vertex lines start in the input
    int64_t m_recordsAhead = 0; // records (and coordinates) populated ahead of the parse
    int64_t m_slotsAhead = 0;   // slots populated ahead of the parse
    LayoutReadResult m_result;
    int64_t m_totalSize = -1;
    int64_t m_consumed = 0; // bytes before the current Feed
    const char* m_feedBase = nullptr;
    const char* m_feedEnd = nullptr;
    bool m_growable = false; // blocks grown as the input comes
    int64_t m_line = 1;
    Phase m_phase = Phase::Bom;
    int m_bomMatched = 0;

    HeaderState m_headerState = HeaderState::Ws1;
    bool m_headerNegative = false;
    uint64_t m_headerMagnitude = 0; // saturates
    int64_t m_n = 0;
    int64_t m_m = 0;

    VertexState m_vertexState = VertexState::XSep;
    bool m_lineHasBytes = false;
    int64_t m_index = 0; // the vertex of the current line
    int64_t m_recordCap = 0;
    int64_t m_slotCap = 0;
    int64_t m_nextSlot = 0;
    int64_t m_lineFirstSlot = 0;
    int64_t m_neighbours = 0;
    int64_t m_neighbourLimit = 0; // 2m
    Blocks m_blocks;
    double m_x = 0.0;

    layout_text::CoordinateText m_coordinate; // a token that spans pieces
    NeighbourList m_list;
};

// ReadLayoutBuffer through FeedChunked: the parallel parse forced on bytes in memory, in chunks
// of about `chunkBytes` (tests and fuzzing, where small inputs must take it too).
LayoutReadResult ReadLayoutBufferChunked(const char* data, std::size_t size, GraphModel& graph,
                                         const char* name, WorkerPool& pool,
                                         std::size_t chunkBytes);
