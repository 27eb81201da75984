/*
 * Hands out a descriptor's bytes, decompressed where needed, through one call, Read. The first
 * Read runs Detect, which reads ahead until the signature is settled and sets up a decoder if
 * there is one to use; later calls go through Decode, or for plain data straight from the
 * descriptor into the caller's buffer. ReadRaw alone touches the descriptor, and so alone waits,
 * sees a cancel and counts bytes. m_rawEnded says that the descriptor has no more, while m_state
 * leaves Reading only once the output is finished too or something failed; after that Read returns
 * 0.
 */
#include "core/LayoutSource.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <lzma.h>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace {

// Compressed input is read ahead in pieces of this size.
constexpr std::size_t kRawBytes = std::size_t{1} << 18;

constexpr unsigned char kGzip[] = {0x1F, 0x8B};
// The longest signature, six bytes: kSignatureBytes must be no less than this, or Detect would
// stop reading before it could match.
constexpr unsigned char kXz[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr unsigned char kZstd[] = {0x28, 0xB5, 0x2F, 0xFD};

template <std::size_t N>
bool Starts(const unsigned char* bytes, std::size_t size, const unsigned char (&signature)[N]) {
    return size >= N && std::memcmp(bytes, signature, N) == 0;
}

// Whether the first bytes could still grow into a signature.
template <std::size_t N>
bool Begins(const unsigned char* bytes, std::size_t size, const unsigned char (&signature)[N]) {
    // Strictly less than N, so a complete signature no longer counts as growing and Detect stops
    // reading there. A lone 0x28 could still become zstd and is read on from; 0x28 followed by '1'
    // could not.
    return size < N && std::memcmp(bytes, signature, size) == 0;
}

} // namespace

// One compressed format's decoder: takes input and gives output a piece at a time.
class LayoutSource::Decoder {
public:
    enum class Step : uint8_t {
        More,    // wants more input or more room
        End,     // the data is complete
        Corrupt, // damaged, or the input ended inside it
        NoMemory
    };
    // Virtual because LayoutSource deletes the decoder through a pointer to this base.
    virtual ~Decoder() = default;
    virtual bool Start() = 0; // false when its state cannot be had
    // Decodes what it can of [in, in + inLeft) into [out, out + outLeft), moving both on.
    // `ended`: no input follows what is given.
    virtual Step Run(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft,
                     bool ended) = 0;
};

namespace {

// gzip: one member after another, as gzip -d reads them.
class GzipDecoder final : public LayoutSource::Decoder {
public:
    ~GzipDecoder() override {
        // inflateEnd is only due when inflateInit2 succeeded.
        if (m_started)
            inflateEnd(&m_z);
    }
    bool Start() override {
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer and not its
        // own; MAX_WBITS allows the largest window.
        m_started = inflateInit2(&m_z, 16 + MAX_WBITS) == Z_OK;
        return m_started;
    }
    Step Run(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft,
             bool ended) override {
        for (;;) {
            // A member's end is the end of the data only when no input can follow. With more input
            // at hand the state is reset for the next member, keeping its memory; with none yet,
            // the question stays open until the next call.
            if (m_between) {
                if (inLeft == 0)
                    return ended ? Step::End : Step::More;
                if (inflateReset(&m_z) != Z_OK)
                    return Step::Corrupt;
                m_between = false;
            }
            m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
            // zlib counts in 32 bits, so larger sizes are cut to UINT_MAX; the loop comes back for
            // the rest.
            m_z.avail_in = static_cast<uInt>(std::min<std::size_t>(inLeft, UINT_MAX));
            m_z.next_out = reinterpret_cast<Bytef*>(out);
            m_z.avail_out = static_cast<uInt>(std::min<std::size_t>(outLeft, UINT_MAX));
            const uInt inBefore = m_z.avail_in;
            const uInt outBefore = m_z.avail_out;
            const int status = inflate(&m_z, Z_NO_FLUSH);
            in += inBefore - m_z.avail_in;
            inLeft -= inBefore - m_z.avail_in;
            out += outBefore - m_z.avail_out;
            outLeft -= outBefore - m_z.avail_out;
            if (status == Z_STREAM_END) {
                m_between = true;
                continue;
            }
            if (status == Z_MEM_ERROR)
                return Step::NoMemory;
            // Z_BUF_ERROR only says that no progress was possible, which the tests below sort out
            // by what has run short.
            if (status != Z_OK && status != Z_BUF_ERROR)
                return Step::Corrupt;
            // Tested before the input: with the room full, zlib may still hold output, so used-up
            // input does not yet mean a cut file. The next call, with fresh room, decides.
            if (outLeft == 0)
                return Step::More;
            if (inLeft == 0)
                return ended ? Step::Corrupt : Step::More;
        }
    }

private:
    z_stream m_z{};
    bool m_started = false;
    bool m_between = false; // after a member's end
};

// xz: streams one after another, with their padding, as xz -d reads them.
class XzDecoder final : public LayoutSource::Decoder {
public:
    ~XzDecoder() override { lzma_end(&m_s); }
    bool Start() override {
        // UINT64_MAX sets no memory limit. With LZMA_CONCATENATED the decoder looks for another
        // stream after each one, and reports LZMA_STREAM_END only once LZMA_FINISH has told it
        // that no input follows.
        return lzma_stream_decoder(&m_s, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
    }
    Step Run(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft,
             bool ended) override {
        for (;;) {
            m_s.next_in = reinterpret_cast<const uint8_t*>(in);
            m_s.avail_in = inLeft;
            m_s.next_out = reinterpret_cast<uint8_t*>(out);
            m_s.avail_out = outLeft;
            // Once LZMA_FINISH has been passed, liblzma wants it in every later call with no input
            // added. That holds because m_rawEnded is never cleared and nothing is read after it
            // is set.
            const lzma_ret status = lzma_code(&m_s, ended ? LZMA_FINISH : LZMA_RUN);
            in += inLeft - m_s.avail_in;
            inLeft = m_s.avail_in;
            out += outLeft - m_s.avail_out;
            outLeft = m_s.avail_out;
            switch (status) {
            case LZMA_OK:
                break;
            case LZMA_STREAM_END:
                return Step::End;
            case LZMA_BUF_ERROR: // no progress twice in a row: wanting input, or cut short
                if (!ended)
                    return Step::More;
                return Step::Corrupt;
            case LZMA_MEM_ERROR:
            case LZMA_MEMLIMIT_ERROR:
                return Step::NoMemory;
            default: // a damaged or cut stream, or one of a kind this library does not read
                return Step::Corrupt;
            }
            // With the input ended and room left the loop goes round again, until the library
            // reports either the end or a lack of progress.
            if (outLeft == 0 || (inLeft == 0 && !ended))
                return Step::More;
        }
    }

private:
    lzma_stream m_s = LZMA_STREAM_INIT;
};

// zstd: frames one after another, skippable ones included, as zstd -d reads them, within the
// library's default window limit.
class ZstdDecoder final : public LayoutSource::Decoder {
public:
    ~ZstdDecoder() override { ZSTD_freeDStream(m_d); }
    bool Start() override {
        m_d = ZSTD_createDStream();
        return m_d != nullptr && !ZSTD_isError(ZSTD_initDStream(m_d));
    }
    Step Run(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft,
             bool ended) override {
        for (;;) {
            ZSTD_inBuffer input{in, inLeft, 0};
            ZSTD_outBuffer output{out, outLeft, 0};
            // The result is an error code, 0 when a frame is fully decoded and flushed, or else a
            // hint of how much input to give next.
            const std::size_t hint = ZSTD_decompressStream(m_d, &output, &input);
            in += input.pos;
            inLeft -= input.pos;
            out += output.pos;
            outLeft -= output.pos;
            if (ZSTD_isError(hint)) {
                // A window beyond the limit counts as memory that cannot be had, not as damage:
                // the frame itself may be sound.
                const ZSTD_ErrorCode code = ZSTD_getErrorCode(hint);
                return code == ZSTD_error_memory_allocation ||
                               code == ZSTD_error_frameParameter_windowTooLarge
                           ? Step::NoMemory
                           : Step::Corrupt;
            }
            // Called again once a frame is done, it asks for the next one's header.
            if (input.pos > 0 || output.pos > 0)
                m_frameDone = hint == 0;
            if (outLeft == 0)
                return Step::More;
            // Used-up input alone is not enough, since the library may still hold output; only a
            // pass that moves neither side shows that it is drained. Ending between frames is then
            // a proper end, ending inside one is a cut file.
            if (input.pos == 0 && output.pos == 0 && inLeft == 0) {
                // Nothing more to be had from what was given.
                if (!ended)
                    return Step::More;
                return m_frameDone ? Step::End : Step::Corrupt;
            }
        }
    }

private:
    ZSTD_DStream* m_d = nullptr;
    bool m_frameDone = true;
};

} // namespace

// Reads nothing yet, so OnWait can still be set before the first Read.
LayoutSource::LayoutSource(int fd, bool stream, const std::atomic<bool>* cancel, uint64_t limit)
    : m_fd(fd), m_stream(stream), m_cancel(cancel), m_limit(limit) {}

// Defined here because destroying m_decoder needs the complete Decoder type, which the header only
// declares.
LayoutSource::~LayoutSource() = default;

// The signatures differ in their first byte, so the order of the tests does not matter. Input
// shorter than a signature does not match it and may end up as None.
LayoutSource::Compression LayoutSource::KindOf(const unsigned char* bytes, std::size_t size) {
    if (Starts(bytes, size, kGzip))
        return Compression::Gzip;
    if (Starts(bytes, size, kXz))
        return Compression::Xz;
    if (Starts(bytes, size, kZstd))
        return Compression::Zstd;
    return Compression::None;
}

// Bytes comes with got > 0, and Waiting only for a stream when `wait` is false. Over has two
// meanings that callers tell apart by m_rawEnded: set, the input came to its end; not set, m_state
// holds the reason for stopping.
LayoutSource::Raw LayoutSource::ReadRaw(char* into, std::size_t size, bool wait, std::size_t& got) {
    got = 0;
    for (;;) {
        // Tested on each pass, so a cancel is seen after at most one poll step. Relaxed order is
        // enough, as no other data is handed over with the flag.
        if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
            m_state = State::Cancelled;
            return Raw::Over;
        }
        if (m_stream) {
            // A FIFO without a writer yet, or a quiet pipe: waited for in steps.
            pollfd ready{m_fd, POLLIN, 0};
            // A hang-up also makes the count positive; the read below then reports the end of the
            // input.
            const int count = ::poll(&ready, 1, wait ? kWaitMs : 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                m_error = errno;
                m_state = State::ReadFailed;
                return Raw::Over;
            }
            if (count == 0) {
                if (!wait)
                    return Raw::Waiting;
                if (m_onWait && !m_onWait()) {
                    m_state = State::Stopped;
                    return Raw::Over;
                }
                continue;
            }
        }
        if (m_limit > 0) {
            // Cannot wrap, as each read is cut to what is left: with a limit of 100 and 60 bytes
            // read, at most 40 are asked for. A file that grows meanwhile is thus read only up to
            // the limit.
            const uint64_t left = m_limit - m_rawBytes.load(std::memory_order_relaxed);
            if (left == 0) {
                m_rawEnded = true;
                return Raw::Over;
            }
            size = static_cast<std::size_t>(std::min<uint64_t>(size, left));
        }
        const ssize_t n = ::read(m_fd, into, size);
        // EAGAIN comes from a non-blocking stream whose bytes were gone by the time of the read;
        // it goes back to the poll.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            m_error = errno;
            m_state = State::ReadFailed;
            return Raw::Over;
        }
        if (n == 0) {
            m_rawEnded = true;
            return Raw::Over;
        }
        got = static_cast<std::size_t>(n);
        m_rawBytes.fetch_add(got, std::memory_order_relaxed);
        return Raw::Bytes;
    }
}

// Returns true once the kind is known and its decoder, if any, has started. After false with
// m_state still Reading, the bytes so far stay in m_raw and the next call goes on from them.
bool LayoutSource::Detect(bool wait) {
    if (!m_raw) {
        m_raw.reset(new (std::nothrow) char[kRawBytes]);
        if (!m_raw) {
            m_state = State::NoMemory;
            return false;
        }
        m_rawSize = kRawBytes;
    }
    const auto* const bytes = reinterpret_cast<const unsigned char*>(m_raw.get());
    while (m_rawHave < kSignatureBytes && !m_rawEnded) {
        // Stops as soon as no signature is possible, so that a short plain line from a pipe is not
        // held back for six bytes.
        if (m_rawHave > 0 && !Begins(bytes, m_rawHave, kGzip) && !Begins(bytes, m_rawHave, kXz) &&
            !Begins(bytes, m_rawHave, kZstd))
            break;
        std::size_t got = 0;
        // Asks for all the room left, not just the signature: what comes beyond it is the first
        // input for the decoder or the plain copy.
        const Raw raw = ReadRaw(m_raw.get() + m_rawHave, m_rawSize - m_rawHave, wait, got);
        // An input that ends here is no failure: the loop ends, and the few bytes are judged as
        // they are.
        if (raw == Raw::Waiting || (raw == Raw::Over && !m_rawEnded))
            return false;
        m_rawHave += got;
    }
    m_kind = KindOf(bytes, m_rawHave);
    m_detected = true;
    switch (m_kind) {
    case Compression::None:
        return true;
    case Compression::Gzip:
        m_decoder.reset(new (std::nothrow) GzipDecoder);
        break;
    case Compression::Xz:
        m_decoder.reset(new (std::nothrow) XzDecoder);
        break;
    case Compression::Zstd:
        m_decoder.reset(new (std::nothrow) ZstdDecoder);
        break;
    }
    if (!m_decoder || !m_decoder->Start()) {
        m_state = State::NoMemory;
        return false;
    }
    return true;
}

std::size_t LayoutSource::Read(char* into, std::size_t size, bool wait) {
    if (m_state != State::Reading || size == 0)
        return 0;
    if (!m_detected && !Detect(wait))
        return 0;
    if (m_decoder)
        return Decode(into, size, wait);
    // Plain: what was read ahead first, then straight into the caller's buffer.
    if (m_rawAt < m_rawHave) {
        // Returns what is there without topping it up. With 262144 bytes read ahead and a size of
        // 100000, three calls give 100000, 100000 and 62144.
        const std::size_t n = std::min(size, m_rawHave - m_rawAt);
        std::memcpy(into, m_raw.get() + m_rawAt, n);
        m_rawAt += n;
        return n;
    }
    if (m_raw) {
        m_raw.reset();
        m_rawAt = m_rawHave = 0;
    }
    std::size_t got = 0;
    if (!m_rawEnded && ReadRaw(into, size, wait, got) == Raw::Bytes)
        return got;
    // Only a true end becomes End; after a failure ReadRaw has already set m_state, and while
    // waiting it stays Reading.
    if (m_rawEnded)
        m_state = State::End;
    return 0;
}

// Runs the decoder on the bytes in m_raw and refills the buffer only when they are used up and
// there is still room for output.
std::size_t LayoutSource::Decode(char* into, std::size_t size, bool wait) {
    char* out = into;
    std::size_t outLeft = size;
    for (;;) {
        const char* in = m_raw.get() + m_rawAt;
        std::size_t inLeft = m_rawHave - m_rawAt;
        // Run even with no input left: the decoder may hold output from before, and after the
        // descriptor's end this call, with `ended` set, lets it tell a complete input from a cut
        // one.
        const Decoder::Step step = m_decoder->Run(in, inLeft, out, outLeft, m_rawEnded);
        m_rawAt = m_rawHave - inLeft;
        const std::size_t produced = size - outLeft;
        switch (step) {
        case Decoder::Step::End:
            // The state changes in the same call that returns the last bytes, here and in the
            // error cases, so a caller must take the returned count before acting on Status().
            m_state = State::End;
            return produced;
        case Decoder::Step::Corrupt:
            m_state = State::Corrupt;
            return produced;
        case Decoder::Step::NoMemory:
            m_state = State::NoMemory;
            return produced;
        case Decoder::Step::More:
            break;
        }
        if (outLeft == 0)
            return produced;
        if (m_rawAt < m_rawHave)
            continue;
        if (m_rawEnded) { // the decoder wants input that never comes
            m_state = State::Corrupt;
            return produced;
        }
        // Once some bytes are out, they go to the parser before any wait for more.
        std::size_t got = 0;
        m_rawAt = m_rawHave = 0;
        const Raw raw = ReadRaw(m_raw.get(), m_rawSize, wait && produced == 0, got);
        m_rawHave = got;
        // When the input has just ended, the loop goes round once more for the decoder's verdict.
        if (raw == Raw::Waiting || (raw == Raw::Over && !m_rawEnded))
            return produced;
    }
}
