/*
 * Converts file names between raw bytes and QString without loss, walking the bytes one UTF-8
 * sequence at a time. What Utf8SequenceLength refuses becomes one escape unit per byte, and the
 * encoder maps just that range of units back. Arguments and the current folder go through the same
 * decoder, so a name made absolute keeps the odd bytes of both.
 */
#include "draw/FileName.h"

#include <QDir>

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // U+DC80..U+DCFF hold the bytes 0x80..0xFF

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the byte there starts none.
int Utf8SequenceLength(const unsigned char* p, const unsigned char* end, char32_t& code) {
    const unsigned char b = p[0];
    int length = 0;
    char32_t min = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        // min is the smallest code that needs this length: C0 AF would give 0x2F, below 0x80, and
        // is refused, since encoding it again would yield one byte, not two.
        length = 2, code = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, code = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, code = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Surrogates must fail here: ED B2 80 would decode to U+DC80, which the encoder turns into the
    // single byte 0x80.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const unsigned char* end = p + bytes.size();
    while (p < end) {
        char32_t code = 0;
        const int length = Utf8SequenceLength(p, end, code);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes right after it: E2 82 41 gives
            // U+DCE2, U+DC82, 'A'.
            name.append(QChar(static_cast<char16_t>(kEscapeBase + *p)));
            ++p;
            continue;
        }
        if (code >= 0x10000) {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        } else {
            name.append(QChar(static_cast<char16_t>(code)));
        }
        p += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // Pairs are tested before escapes because a low half can fall in the escape range: U+10080
        // is D800 DC80.
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            bytes += QString(name.mid(i, 2)).toUtf8();
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            bytes += static_cast<char>(u - kEscapeBase);
        } else {
            bytes += QString(QChar(u)).toUtf8();
        }
    }
    return bytes;
}

QStringList DecodeArguments(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(DecodeFileName(QByteArray(argv[i])));
    return args;
}

QString AbsoluteFileName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    // Given a null buffer, getcwd allocates the result itself, hence the free.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    const QString base = cwd ? DecodeFileName(QByteArray(cwd.get())) : QDir::currentPath();
    return QDir::cleanPath(base + QLatin1Char('/') + name);
}
