/*
 * Turns drawing calls into short text lines, or just tallies them. A recorded operation bumps its
 * counter and, unless the mode is Count, formats one line for Emit, which either stores it or
 * appends it to a buffer that Finish writes out. The pen and the current point are tracked in
 * every mode, since later calls return or draw from them. MoveTo leaves neither a line nor a
 * count, and RestorePen leaves only a count.
 */
#include "core/TraceSurface.h"

#include <charconv>
#include <ostream>

namespace {

constexpr std::size_t kStreamChunk = 1 << 16;

// Appends " v" to a line under construction.
char* PutInt(char* p, char* end, int64_t v) {
    *p++ = ' ';
    return std::to_chars(p, end, v).ptr;
}

} // namespace

TraceSurface::TraceSurface(SurfaceSize clientSize)
    : TraceSurface(clientSize, Mode::Record, nullptr, nullptr) {}

TraceSurface::TraceSurface(SurfaceSize clientSize, std::FILE* out)
    : TraceSurface(clientSize, Mode::Stream, out, nullptr) {}

TraceSurface::TraceSurface(SurfaceSize clientSize, std::ostream& out)
    : TraceSurface(clientSize, Mode::Stream, nullptr, &out) {}

TraceSurface::TraceSurface(SurfaceSize clientSize, Mode mode, std::FILE* out, std::ostream* stream)
    : m_clientSize(clientSize), m_mode(mode), m_out(out), m_stream(stream) {
    if (m_mode == Mode::Stream) {
        // Before an append the buffer holds at most 65,535 bytes, so a line of up to 255 bytes and
        // its newline fits without growing it; a longer label only costs a reallocation.
        m_buffer.reserve(kStreamChunk + 256);
    }
}

// The result is dropped here, so a caller that needs to know about write errors calls Finish
// itself first.
TraceSurface::~TraceSurface() {
    Finish();
}

TraceSurface TraceSurface::Counting(SurfaceSize clientSize) {
    return TraceSurface(clientSize, Mode::Count, nullptr, nullptr);
}

void TraceSurface::Emit(const char* data, std::size_t size) {
    switch (m_mode) {
    case Mode::Record:
        m_lines.emplace_back(data, size);
        break;
    case Mode::Stream:
        m_buffer.append(data, size);
        m_buffer.push_back('\n');
        if (m_buffer.size() >= kStreamChunk) {
            Finish();
        }
        break;
    case Mode::Count:
        break;
    }
}

// The buffer is emptied even when the write failed, and the failure flag stays set, so one lost
// chunk makes every later call return false. With nothing pending the call only reports that flag.
bool TraceSurface::Finish() {
    if (m_mode == Mode::Stream && !m_buffer.empty()) {
        if (m_stream != nullptr) {
            m_stream->write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
            m_writeFailed = m_writeFailed || !*m_stream;
        } else if (m_out == nullptr ||
                   std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size()) {
            m_writeFailed = true;
        }
        m_buffer.clear();
    }
    return !m_writeFailed;
}

Pen TraceSurface::SelectPen(const Pen& pen) {
    const Pen previous = m_pen;
    m_pen = pen;
    ++m_nPens;
    if (m_mode != Mode::Count) {
        char buf[32] = "pen";
        char* const end = buf + sizeof buf;
        char* p = buf + 3;
        p = PutInt(p, end, pen.color.r);
        p = PutInt(p, end, pen.color.g);
        p = PutInt(p, end, pen.color.b);
        Emit(buf, static_cast<std::size_t>(p - buf));
    }
    return previous;
}

void TraceSurface::RestorePen(const Pen& previous) {
    m_pen = previous;
    ++m_nRestores;
}

void TraceSurface::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ++m_nEllipses;
    if (m_mode != Mode::Count) {
        // An int32 takes at most 12 characters with its leading space, so four of them after the
        // word need 7 + 48 = 55 of the 64.
        char buf[64] = "ellipse";
        char* const end = buf + sizeof buf;
        char* p = buf + 7;
        p = PutInt(p, end, x1);
        p = PutInt(p, end, y1);
        p = PutInt(p, end, x2);
        p = PutInt(p, end, y2);
        Emit(buf, static_cast<std::size_t>(p - buf));
    }
}

void TraceSurface::TextOut(int32_t x, int32_t y, std::string_view text) {
    ++m_nTexts;
    if (m_mode != Mode::Count) {
        std::string line = "text";
        char buf[32];
        char* const end = buf + sizeof buf;
        char* p = PutInt(buf, end, x);
        p = PutInt(p, end, y);
        line.append(buf, p);
        line.push_back(' ');
        line.append(text);
        Emit(line.data(), line.size());
    }
}

void TraceSurface::MoveTo(int32_t x, int32_t y) {
    m_curX = x;
    m_curY = y;
}

void TraceSurface::LineTo(int32_t x, int32_t y) {
    ++m_nLines;
    if (m_mode != Mode::Count) {
        char buf[64] = "line";
        char* const end = buf + sizeof buf;
        char* p = buf + 4;
        p = PutInt(p, end, m_curX);
        p = PutInt(p, end, m_curY);
        p = PutInt(p, end, x);
        p = PutInt(p, end, y);
        Emit(buf, static_cast<std::size_t>(p - buf));
    }
    m_curX = x;
    m_curY = y;
}
