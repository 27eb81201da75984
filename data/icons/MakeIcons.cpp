// quorimap-icons: writes the application icon at the given sizes, as OUTDIR/SIDE.png, for the
// install's hicolor theme.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "res/Pictures.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quorimap-icons OUTDIR SIDE...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int side = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        const QString path = out.filePath(QStringLiteral("%1.png").arg(side));
        if (!ok || side < 1 || !res::AppIconImage(side).save(path, "PNG")) {
            std::fprintf(stderr, "quorimap-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
