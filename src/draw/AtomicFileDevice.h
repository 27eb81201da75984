#pragma once

#include <QIODevice>

class AtomicFile;

// A write-only, sequential QIODevice over an AtomicFile, so that Qt's writers (images, SVG,
// PDF) go through its checked writes. Closing the device neither commits nor cancels; the
// owner of the AtomicFile decides that from AtomicFile::Error().
class AtomicFileDevice final : public QIODevice {
public:
    explicit AtomicFileDevice(AtomicFile& file);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    AtomicFile& m_file;
};
