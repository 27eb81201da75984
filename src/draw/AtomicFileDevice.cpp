/*
 * Reads always fail, and a write reports either its full size or -1, never a partial count.
 */
#include "draw/AtomicFileDevice.h"

#include "core/AtomicFile.h"

AtomicFileDevice::AtomicFileDevice(AtomicFile& file) : m_file(file) {}

qint64 AtomicFileDevice::readData(char*, qint64) {
    return -1;
}

qint64 AtomicFileDevice::writeData(const char* data, qint64 size) {
    if (size < 0 || !m_file.Write(data, static_cast<std::size_t>(size)))
        return -1;
    return size;
}
