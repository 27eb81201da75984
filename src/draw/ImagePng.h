#pragma once

#include <QByteArray>

class QImage;

// EncodePng of a QImage: an RGB32 or ARGB32_Premultiplied image, taken as opaque; false for
// another format. Throws std::bad_alloc when memory runs short.
bool EncodePng(const QImage& image, int threads, QByteArray& out);
