#pragma once

#include <QByteArray>

class QImage;

// Encodes a 32-bit image (RGB32 or ARGB32_Premultiplied, taken as opaque) as an 8-bit RGB PNG
// with no filter, its rows cut into one part per thread, each deflated on its own at a fast
// level and the parts joined into the one zlib stream. Decodes to exactly the image's pixels.
// Throws std::bad_alloc when memory runs short; false for another image format.
bool EncodePng(const QImage& image, int threads, QByteArray& out);
