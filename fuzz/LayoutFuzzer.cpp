// libFuzzer target: any bytes through the reader, and what loads through the drawing.
// Also checks that reading the same bytes in pieces gives exactly the same result, and that a
// loaded model keeps its invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/GraphDrawing.h"
#include "core/GraphText.h"
#include "core/LayoutParser.h"
#include "core/LayoutReader.h"
#include "core/TraceSurface.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool SameModel(const GraphModel& a, const GraphModel& b) {
    return a.IsLoaded() == b.IsLoaded() && GraphText(a) == GraphText(b);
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
    Check(whole.HoldsInvariants() && whole.VertexCount() >= 1);
    DisplayOptions options;
    options.nVertexColor = static_cast<int32_t>(size % 4);
    options.nEdgeColor = static_cast<int32_t>(size / 4 % 4);
    options.bShowLabels = size % 2 == 1;
    static const SurfaceSize kSizes[] = {{1000, 1000}, {1, 1}, {0, 0}, {7, 3000}, {-5, 40}};
    const SurfaceSize client = kSizes[size % 5];
    if (whole.VertexCount() <= 20000) {
        TraceSurface surface(client);
        DrawGraph(whole, options, surface);
    } else {
        TraceSurface surface = TraceSurface::Counting(client);
        DrawGraph(whole, options, surface);
    }
    return 0;
}
