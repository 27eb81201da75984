#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The bytes of one layout input as the parser takes them, read from a descriptor: a regular
// file, or a stream (pipe, FIFO, device, socket) as its bytes arrive, waited for in steps of
// kWaitMs so that a cancel is seen at once. Data compressed with gzip, xz or zstd, as its first
// bytes tell, is handed out decompressed, a piece at a time; anything else as it is.
class LayoutSource final {
public:
    enum class Compression : uint8_t { None, Gzip, Xz, Zstd };
    enum class State : uint8_t {
        Reading,
        End,        // all bytes handed out
        Cancelled,  // `cancel` was set
        Stopped,    // the wait callback asked to stop
        ReadFailed, // Error() holds errno
        Corrupt,    // compressed data that is damaged or ends early
        NoMemory,   // for the decompressor
    };
    static constexpr int kWaitMs = 20;

    // `fd` stays the caller's. `cancel` may be null. `limit`: the descriptor's bytes to read at
    // most (a regular file's size at the start), 0 for no limit.
    LayoutSource(int fd, bool stream, const std::atomic<bool>* cancel, uint64_t limit);
    ~LayoutSource();
    LayoutSource(const LayoutSource&) = delete;
    LayoutSource& operator=(const LayoutSource&) = delete;

    // Up to `size` bytes of the input into `into`; 0 once State() is no longer Reading. Without
    // `wait`, returns what can be had without waiting for a stream (possibly 0, still Reading);
    // with it, waits for at least one byte, calling `onWait` every kWaitMs meanwhile: false
    // from it stops the read.
    std::size_t Read(char* into, std::size_t size, bool wait = true);
    void OnWait(std::function<bool()> onWait) { m_onWait = std::move(onWait); }

    State Status() const { return m_state; }
    int Error() const { return m_error; }
    // Known once the first bytes are read.
    Compression Kind() const { return m_kind; }
    // Bytes of the descriptor read so far, compressed ones where the data is compressed: what
    // progress counts. Any thread may ask.
    uint64_t RawBytes() const { return m_rawBytes.load(std::memory_order_relaxed); }

    // What the first bytes of an input tell; at most kSignatureBytes of them count.
    static constexpr std::size_t kSignatureBytes = 6;
    static Compression KindOf(const unsigned char* bytes, std::size_t size);

    class Decoder; // one of the three libraries behind one interface

private:
    enum class Raw : uint8_t { Bytes, Waiting, Over };
    Raw ReadRaw(char* into, std::size_t size, bool wait, std::size_t& got);
    bool Detect(bool wait);
    std::size_t Decode(char* into, std::size_t size, bool wait);

    int m_fd;
    bool m_stream;
    const std::atomic<bool>* m_cancel;
    uint64_t m_limit;
    std::function<bool()> m_onWait;
    State m_state = State::Reading;
    int m_error = 0;
    bool m_detected = false;
    bool m_rawEnded = false;
    Compression m_kind = Compression::None;
    std::atomic<uint64_t> m_rawBytes{0};
    std::unique_ptr<char[]> m_raw; // bytes read ahead: the signature, or compressed input
    std::size_t m_rawSize = 0;
    std::size_t m_rawAt = 0;
    std::size_t m_rawHave = 0;
    std::unique_ptr<Decoder> m_decoder;
};
