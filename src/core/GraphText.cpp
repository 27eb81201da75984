/*
 * Formats a loaded model into one reused buffer and passes it on whenever a finished line brings
 * it to 64 KiB, so a piece ends at a line's end. The whole-text call is the same writer with a
 * sink that appends and never refuses.
 */
#include "core/GraphText.h"

#include <charconv>
#include <cstdint>

#include "core/GraphModel.h"

bool WriteGraphText(const GraphModel& graph, const std::function<bool(std::string_view)>& sink,
                    GraphTextForm form) {
    if (!graph.IsLoaded())
        return true;
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    std::string buffer;
    // Room for a piece and the line that crosses its limit, since the size is checked only between
    // lines; a longer line makes the string grow.
    buffer.reserve(2 * kPiece);
    char num[64];
    auto put = [&](auto value) {
        const auto end = std::to_chars(num, num + sizeof num, value).ptr;
        buffer.append(num, end);
    };
    put(graph.VertexCount());
    buffer.push_back(' ');
    put(graph.EdgeCount());
    buffer.push_back('\n');
    for (int32_t i = 0; i < graph.VertexCount(); ++i) {
        put(graph.X(i));
        buffer.push_back(' ');
        put(graph.Y(i));
        if (form == GraphTextForm::Dump) {
            buffer.push_back(' ');
            put(graph.OwnIndex(i));
        }
        // A saturated slot's number, one more or less, saturates to it again.
        const int64_t base = form == GraphTextForm::Layout ? 1 : 0;
        for (const int32_t k : graph.Neighbours(i)) {
            buffer.push_back(' ');
            // Widened before adding: 2147483647 + 1 would overflow in 32 bits.
            put(int64_t{k} + base);
        }
        buffer.push_back('\n');
        if (buffer.size() >= kPiece) {
            if (!sink(buffer))
                return false;
            buffer.clear();
        }
    }
    // The remainder below 64 KiB; the sink is not called with an empty piece.
    return buffer.empty() || sink(buffer);
}

std::string GraphText(const GraphModel& graph) {
    std::string text;
    WriteGraphText(graph, [&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}
