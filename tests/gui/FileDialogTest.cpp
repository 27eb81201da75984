// The file-open dialog's list: the program's language and formats whatever the system's locale,
// the filter's files typed by its name, and columns wide enough for what they show. The dialog
// answers and is gone, and the heap's free pages go back to the system.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/FreedMemory.h"
#include "framework/FileDialog.h"

namespace {
// The process's resident anonymous memory, in KiB; -1 where the system does not tell.
long long ResidentAnonymousKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}
} // namespace

class FileDialogTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    void listInTheProgramsLanguage();
    void answersAndIsGone_data();
    void answersAndIsGone();
    void freedHeapGoesBackToTheSystem();
};

void FileDialogTest::listInTheProgramsLanguage() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"square.layout", "CAPS.LAYOUT", "notes.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("% a comment that looks like another language's\n1 0\n0 0\n");
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    QFileDialog dlg(nullptr, QString(), dir.path(), QStringLiteral("graph文件(*.layout)"));
    dlg.setFileMode(QFileDialog::AnyFile);
    FileDialog::Prepare(dlg);
    dlg.setViewMode(QFileDialog::Detail);
    dlg.resize(700, 400);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* list = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list);
    const QAbstractItemModel* model = list->model();
    QTRY_COMPARE(model->rowCount(list->rootIndex()), 3); // sub, and the two graph files

    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QStringList names;
    for (int row = 0; row < 3; ++row) {
        auto text = [&](int column) {
            return model->index(row, column, list->rootIndex()).data().toString();
        };
        const QFileInfo info(dir.filePath(text(0)));
        names.append(text(0));
        QCOMPARE(text(3), chinese.toString(info.lastModified(), QLocale::ShortFormat));
        if (info.isDir()) {
            QCOMPARE(text(1), QString());
            QCOMPARE(text(2), QStringLiteral("文件夹"));
        } else {
            QCOMPARE(text(1), chinese.formattedDataSize(info.size()));
            QCOMPARE(text(2), QStringLiteral("graph文件")); // the letter case does not matter
        }
        // No text is cut short.
        QTRY_VERIFY(list->header()->sectionSize(1) > 0);
        for (int column : {1, 2, 3})
            QVERIFY2(list->header()->sectionSize(column) >=
                         list->fontMetrics().horizontalAdvance(text(column)),
                     qPrintable(QStringLiteral("column %1: %2").arg(column).arg(text(column))));
    }
    names.sort();
    QCOMPARE(names, (QStringList{"CAPS.LAYOUT", "square.layout", "sub"}));
}

void FileDialogTest::answersAndIsGone_data() {
    QTest::addColumn<bool>("accept");
    QTest::addRow("a file chosen") << true;
    QTest::addRow("cancelled") << false;
}

// The real dialog, as File > Open shows it, answered from inside its own event loop.
void FileDialogTest::answersAndIsGone() {
    QFETCH(bool, accept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The dialog keeps its state in the user's settings when it goes; here, in a folder of
    // this test's own, so that no other dialog starts from it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    const auto restore = qScopeGuard([] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    const QString path = dir.filePath(QStringLiteral("square.layout"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1 0\n0 0\n");
    }
    // Answered on every tick until the dialog is gone: an answer can leave it open (a name
    // that only opens a folder), and a dialog that never goes fails the test instead of hanging.
    int answers = 0;
    bool gaveUp = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        if (clock.elapsed() > 10000) {
            gaveUp = true;
            dlg->reject();
            return;
        }
        ++answers;
        if (accept) {
            dlg->selectFile(path);
            // Qt fills the file-name field only while the field lacks the focus; with the focus
            // there, the name is typed in, as the user would.
            auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name && name->hasFocus())
                name->setText(path);
            static_cast<QDialog*>(dlg)->accept(); // the dialog's own checks of the name
        } else {
            dlg->reject();
        }
    });
    poll.start();
    const QString chosen =
        FileDialog::GetOpenFileName(nullptr, QStringLiteral("graph文件(*.layout)"));
    poll.stop();
    QVERIFY2(!gaveUp, qPrintable(QStringLiteral("still open after %1 answers").arg(answers)));
    QVERIFY(answers >= 1);
    QCOMPARE(chosen, accept ? QFileInfo(path).absoluteFilePath() : QString());
    for (QWidget* widget : QApplication::allWidgets())
        QVERIFY2(!qobject_cast<QFileDialog*>(widget), "the dialog outlived its answer");
}

// Small blocks freed below one that stays make a free stretch in the middle of the heap, which
// free() keeps resident; the heap gives it back once asked.
void FileDialogTest::freedHeapGoesBackToTheSystem() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's allocator keeps freed memory for its own checks");
#endif
    if (ResidentAnonymousKiB() < 0)
        QSKIP("no resident memory figures on this system");
    constexpr int kBlocks = 128 * 1024;
    constexpr std::size_t kBlockBytes = 256; // 32 MiB in all
    std::vector<char*> blocks(kBlocks);
    for (char*& block : blocks) {
        block = static_cast<char*>(std::malloc(kBlockBytes));
        QVERIFY(block);
        std::memset(block, 1, kBlockBytes);
    }
    // The highest of them stays, so that the heap's top cannot shrink below it.
    const auto pin = std::max_element(blocks.begin(), blocks.end(), std::less<>());
    char* const kept = *pin;
    blocks.erase(pin);
    for (char* block : blocks)
        std::free(block);
    const long long before = ResidentAnonymousKiB();
    ReturnFreedMemory();
    const long long after = ResidentAnonymousKiB();
    std::free(kept);
    QVERIFY2(
        before - after >= 24 * 1024,
        qPrintable(QStringLiteral("%1 KiB resident before, %2 KiB after").arg(before).arg(after)));
}

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
