#pragma once

#include <cstddef>
#include <cstdint>

#include "core/CoordinateText.h"
#include "core/GraphModel.h"
#include "core/LayoutBytes.h"
#include "core/LayoutReader.h"

// The layout format as a push parser: bytes go in as they are read, in pieces of any size, and
// nothing is copied or allocated per line, token or vertex. Splitting the input differently
// never changes the result.
class LayoutParser final {
public:
    // `totalSize` is the input's full size when known (-1 otherwise): the blocks are then never
    // larger than what the rest of the input can fill, however large the header's counts.
    LayoutParser(const char* name, int64_t totalSize);

    // Takes the next bytes; false once the result is decided (an error, or all vertex lines
    // read), after which more input is not needed.
    bool Feed(const char* data, std::size_t size);
    // Ends the input. On success Model() holds the graph.
    LayoutReadResult Finish();

    GraphModel& Model() { return m_model; }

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
    enum class VertexState : uint8_t { XSep, XTok, YSep, YTok, NSep, NTok, SkipLine };
    enum class HeaderState : uint8_t { Ws1, Sign1, Digits1, Ws2, Sign2, Digits2 };

    void FeedText(const char* p, const char* e);
    const char* FeedHeader(const char* p, const char* e);
    bool TakeHeaderNumber();
    void StartVertices(int64_t offset);
    const char* FeedVertices(const char* p, const char* e);
    const char* FastLines(const char* p, const char* quickEnd, const char* end);
    bool StoreCoordinate(layout_text::CoordinateStatus status, double value, bool isY);
    bool StoreNeighbour(uint64_t magnitude, bool negative);
    void BeginLine();
    void EndLine();
    void Fail(LayoutErrorKind kind, int64_t line, char coordinate = 0);

    GraphModel m_model;
    LayoutReadResult m_result;
    int64_t m_totalSize = -1;
    int64_t m_consumed = 0; // bytes before the current Feed
    const char* m_feedBase = nullptr;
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
    int32_t* m_pBuffer = nullptr;
    double m_x = 0.0;

    layout_text::SplitCoordinate m_split;
    layout_bytes::NeighbourToken m_token;
};
