// libFuzzer target: any bytes through the reader, and what loads through the drawing.
// Also checks that reading the same bytes in pieces gives exactly the same result, and that a
// loaded model keeps its invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/LayoutParser.h"
#include "core/LayoutReader.h"
#include "core/GraphDrawing.h"
#include "core/TraceSurface.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckInvariants(const GraphModel& g) {
    Check(g.IsLoaded() && g.m_nVertices >= 1 && g.m_nEdges >= 0);
    const int32_t* next = g.m_pVertices[0].pSlots;
    int64_t used = 0;
    for (int32_t i = 0; i < g.m_nVertices; ++i) {
        const VertexRecord& r = g.m_pVertices[i];
        Check(r.nSlots >= 1 && r.pSlots == next && r.pSlots[0] == i);
        next += r.nSlots;
        used += r.nSlots;
    }
    Check(used <= int64_t{g.m_nVertices} + 2 * int64_t{g.m_nEdges});
}

bool SameModel(const GraphModel& a, const GraphModel& b) {
    if (a.IsLoaded() != b.IsLoaded())
        return false;
    if (!a.IsLoaded())
        return true;
    if (a.m_nVertices != b.m_nVertices || a.m_nEdges != b.m_nEdges)
        return false;
    for (int32_t i = 0; i < a.m_nVertices; ++i) {
        const VertexRecord& ra = a.m_pVertices[i];
        const VertexRecord& rb = b.m_pVertices[i];
        if (ra.nSlots != rb.nSlots ||
            std::memcmp(ra.pSlots, rb.pSlots, sizeof(int32_t) * static_cast<size_t>(ra.nSlots)) ||
            std::memcmp(&a.X()[i], &b.X()[i], sizeof(double)) ||
            std::memcmp(&a.Y()[i], &b.Y()[i], sizeof(double)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    GraphModel whole;
    const LayoutReadResult result = ReadLayoutBuffer(text, size, whole, "fuzz.layout");
    Check(result ? whole.IsLoaded() : !whole.IsLoaded());
    Check(result ? result.Message().empty() : result.Message().size() > 20);

    // The same bytes in pieces: every piece boundary must be invisible.
    const size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 17;
    LayoutParser parser("fuzz.layout", static_cast<int64_t>(size));
    for (size_t at = 0; at < size; at += piece)
        if (!parser.Feed(text + at, size - at < piece ? size - at : piece))
            break;
    const LayoutReadResult pieces = parser.Finish();
    Check(pieces.kind == result.kind && pieces.line == result.line &&
          pieces.coordinate == result.coordinate);
    Check(SameModel(whole, parser.Model()));

    if (!result)
        return 0;
    CheckInvariants(whole);
    DisplayOptions options;
    options.nVertexColor = static_cast<int32_t>(size % 4);
    options.nEdgeColor = static_cast<int32_t>(size / 4 % 4);
    options.bShowLabels = size % 2 == 1;
    static const SurfaceSize kSizes[] = {{1000, 1000}, {1, 1}, {0, 0}, {7, 3000}, {-5, 40}};
    const SurfaceSize client = kSizes[size % 5];
    if (whole.m_nVertices <= 20000) {
        TraceSurface surface(client);
        DrawGraph(whole, options, surface);
    } else {
        TraceSurface surface = TraceSurface::Counting(client);
        DrawGraph(whole, options, surface);
    }
    return 0;
}
