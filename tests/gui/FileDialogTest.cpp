// The file-open dialog's list: the program's language and formats whatever the system's locale,
// the filter's files typed by its name, and columns wide enough for what they show.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "framework/FileDialog.h"

class FileDialogTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    void listInTheProgramsLanguage();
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

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
