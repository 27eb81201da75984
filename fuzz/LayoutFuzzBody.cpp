#include "LayoutFuzzBody.h"

#include "LayoutFuzzPacking.h"

#include <bit>
#include <cstdint>
#include <string>

#include "core/ByteClasses.h"
#include "core/CoordinateText.h"
#include "core/GraphDrawing.h"
#include "core/GraphStatistics.h"
#include "core/GraphText.h"
#include "core/LayoutParser.h"
#include "core/LayoutReader.h"
#include "core/NeighbourList.h"
#include "core/TraceSurface.h"
#include "core/WorkerPool.h"

namespace {

bool SameModel(const GraphModel& a, const GraphModel& b) {
    return a.IsLoaded() == b.IsLoaded() && GraphText(a) == GraphText(b);
}

bool SameResult(const LayoutReadResult& a, const LayoutReadResult& b) {
    return a.kind == b.kind && a.line == b.line && a.coordinate == b.coordinate &&
           a.path == b.path && a.systemError == b.systemError;
}

// Every token of the bytes, where a coordinate token could start, through the coordinate reader
// (at the token and at the separators before it) against the exact reading of the same token:
// the same acceptance, end and value to the bit. Tokens far from the end take the short form
// where they have it; the last ones never do.
bool CoordinatesReadExactly(const char* text, std::size_t size) {
    using layout_bytes::ClassOf;
    using layout_text::CoordinateText;
    std::string buffer(text, size);
    buffer += '\n';
    const char* const first = buffer.data();
    const char* const end = first + buffer.size();
    bool atStart = true;
    for (const char* p = first; p < end; ++p) {
        const uint8_t k = ClassOf(*p);
        if (atStart && !(k & (layout_bytes::kTokenEnd | layout_bytes::kSep))) {
            const char* last = p;
            while (!(ClassOf(*last) & layout_bytes::kTokenEnd))
                ++last;
            double exact = 0.0;
            const bool finite =
                CoordinateText::ReadExact(p, last, exact) == layout_text::CoordinateStatus::Ok;
            const char* separators = p;
            while (separators > first && (ClassOf(separators[-1]) & layout_bytes::kSep))
                --separators;
            for (const char* from : {p, separators}) {
                double value = 0.0;
                const char* const q = CoordinateText::Read(from, end, value);
                if (finite ? q != last ||
                                 std::bit_cast<uint64_t>(value) != std::bit_cast<uint64_t>(exact)
                           : q != nullptr)
                    return false;
            }
            p = last; // a token end: the next token may start behind it
            continue;
        }
        atStart = (k & layout_bytes::kTokenEnd) || (atStart && (k & layout_bytes::kSep));
    }
    return true;
}

} // namespace

// Leaves the calling function with the condition's source text as its result, so it fits only
// functions whose return type takes a string literal.
#define QUORIMAP_CHECK(condition)                                                                  \
    do {                                                                                           \
        if (!(condition))                                                                          \
            return #condition;                                                                     \
    } while (false)

std::string CheckLayoutInput(const uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    QUORIMAP_CHECK(CoordinatesReadExactly(text, size));
    GraphModel whole;
    const LayoutReadResult result = ReadLayoutBuffer(text, size, whole, "fuzz.layout");
    QUORIMAP_CHECK(result ? whole.IsLoaded() : !whole.IsLoaded());
    QUORIMAP_CHECK(result ? result.Message().empty() : result.Message().size() > 20);

    // The neighbour reader's faster forms against its plain one, whole and in parallel chunks:
    // the same result and model in each.
    static WorkerPool pool(3);
    const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 23;
    const NeighbourList::Form inUse = NeighbourList::InUse();
    for (const auto form : {NeighbourList::Form::Plain, NeighbourList::Form::Words,
                            NeighbourList::Form::Avx2Blocks}) {
        if (!NeighbourList::Available(form))
            continue;
        NeighbourList::Use(form);
        GraphModel inForm;
        const LayoutReadResult read = ReadLayoutBuffer(text, size, inForm, "fuzz.layout");
        GraphModel chunkedInForm;
        const LayoutReadResult parallel =
            ReadLayoutBufferChunked(text, size, chunkedInForm, "fuzz.layout", pool, chunk);
        NeighbourList::Use(inUse);
        QUORIMAP_CHECK(SameResult(read, result));
        QUORIMAP_CHECK(SameModel(whole, inForm));
        QUORIMAP_CHECK(SameResult(parallel, result));
        QUORIMAP_CHECK(SameModel(whole, chunkedInForm));
    }

    // The same bytes in pieces: every piece boundary must be invisible.
    const std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 17;
    LayoutParser parser("fuzz.layout", static_cast<int64_t>(size));
    for (std::size_t at = 0; at < size; at += piece)
        if (!parser.Feed(text + at, size - at < piece ? size - at : piece))
            break;
    const LayoutReadResult pieces = parser.Finish();
    QUORIMAP_CHECK(SameResult(pieces, result));
    QUORIMAP_CHECK(SameModel(whole, parser.Model()));

    // The parallel parse, in chunks small enough that every input is split.
    GraphModel chunked;
    const LayoutReadResult parallel =
        ReadLayoutBufferChunked(text, size, chunked, "fuzz.layout", pool, chunk);
    QUORIMAP_CHECK(SameResult(parallel, result));
    QUORIMAP_CHECK(SameModel(whole, chunked));

    // The bytes compressed each way, as files: the same result and model as the text read whole.
    for (const auto kind : {LayoutSource::Compression::Gzip, LayoutSource::Compression::Xz,
                            LayoutSource::Compression::Zstd}) {
        const std::string packed = PackLayout(kind, {text, size});
        QUORIMAP_CHECK(!packed.empty());
        GraphModel unpacked;
        const LayoutReadResult read = ReadLayoutBytes(packed, unpacked, "fuzz.layout");
        QUORIMAP_CHECK(SameResult(read, result));
        QUORIMAP_CHECK(SameModel(whole, unpacked));
    }
    // The bytes themselves as a file: as the text unless they begin as compressed data, which
    // they then must be read as, a damaged stream included, without harm.
    GraphModel asFile;
    const LayoutReadResult file = ReadLayoutBytes({text, size}, asFile, "fuzz.layout");
    if (LayoutSource::KindOf(data, size) == LayoutSource::Compression::None) {
        QUORIMAP_CHECK(SameResult(file, result));
        QUORIMAP_CHECK(SameModel(whole, asFile));
    } else {
        QUORIMAP_CHECK(file ? asFile.HoldsInvariants() && asFile.IsLoaded() : !asFile.IsLoaded());
        QUORIMAP_CHECK(file ? file.Message().empty() : file.Message().size() > 20);
    }

    if (!result)
        return {};
    QUORIMAP_CHECK(whole.HoldsInvariants() && whole.VertexCount() >= 1);

    // The figures counted every way: the same.
    const auto byLists = ComputeStatistics(whole, pool, nullptr, {StatisticsPlan::Way::Lists, 0});
    QUORIMAP_CHECK(byLists.has_value() && byLists->vertices == whole.VertexCount());
    for (const StatisticsPlan plan :
         {StatisticsPlan{}, StatisticsPlan{StatisticsPlan::Way::Buckets, 0},
          StatisticsPlan{StatisticsPlan::Way::Buckets, 1}}) {
        const auto figures = ComputeStatistics(whole, pool, nullptr, plan);
        QUORIMAP_CHECK(figures.has_value() && *figures == *byLists);
    }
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
    return {};
}
