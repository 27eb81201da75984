#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// File names as the system's bytes. Linux names are bytes, not text: a name that is not valid
// UTF-8 (Latin-1 "caf\xe9", GBK) must still open the file it names. Decoding keeps every byte
// that is not part of valid UTF-8 as the code unit U+DC00 plus the byte, and encoding turns
// such a unit back into its byte, so EncodeFileName(DecodeFileName(b)) == b for any bytes b.
// QFile::encodeName/decodeName replace such bytes with U+FFFD, which loses them.
QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);
// The name made absolute against the current folder and cleaned ("a/../b" is "b"), by string
// work alone: QFileInfo::absoluteFilePath passes a relative name through QFile::encodeName.
QString AbsoluteFileName(const QString& name);
// argv[1] to argv[argc - 1], each decoded as a file name.
QStringList DecodeArguments(int argc, const char* const* argv);
