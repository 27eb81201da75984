#include <QTest>

#include "draw/FileName.h"
#include "framework/CommandLineInfo.h"

using Cmd = CommandLineInfo;

class CommandLineTest final : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void fileNamesKeepTheirBytes_data();
    void fileNamesKeepTheirBytes();
};

void CommandLineTest::fileNamesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // what valid UTF-8 reads as; empty: not checked

    QTest::newRow("ASCII") << QByteArray("g.layout") << QStringLiteral("g.layout");
    QTest::newRow("UTF-8 Chinese") << QByteArray("图.layout") << QStringLiteral("图.layout");
    QTest::newRow("UTF-8 beyond the BMP")
        << QByteArray("\xf0\x9f\x98\x80.layout") << QString::fromUtf8("\xf0\x9f\x98\x80.layout");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.layout") << QString();
    QTest::newRow("GBK") << QByteArray("\xcd\xbc.layout") << QString();
    QTest::newRow("lone 0xFF") << QByteArray("\xff") << QString();
    QTest::newRow("cut sequence at the end") << QByteArray("a\xe5\x9b") << QString();
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString();
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString();
    QTest::newRow("the escape's own UTF-8") << QByteArray("\xed\xb3\xa9") << QString();
}

void CommandLineTest::fileNamesKeepTheirBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString name = DecodeFileName(bytes);
    QCOMPARE(EncodeFileName(name), bytes);
    if (!text.isEmpty())
        QCOMPARE(name, text);
    // As the program's arguments too, each one on its own.
    const char* argv[] = {"quorimap", bytes.constData(), "/p"};
    const QStringList args = DecodeArguments(3, argv);
    QCOMPARE(args.size(), 2);
    QCOMPARE(EncodeFileName(args[0]), bytes);
    QCOMPARE(args[1], QStringLiteral("/p"));
    // Two names that differ only in bytes that are not UTF-8 stay two names.
    QByteArray other = bytes;
    other[other.size() - 1] = static_cast<char>(other.back() ^ 1);
    QVERIFY(DecodeFileName(other) != name);
}

void CommandLineTest::parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("printTo"); // printer, driver, port
    QTest::addColumn<bool>("embedded");

    const QStringList none{"", "", ""};
    QTest::newRow("no arguments") << QStringList{} << int(Cmd::FileNew) << "" << none << false;
    QTest::newRow("a path") << QStringList{"g.layout"} << int(Cmd::FileOpen) << "g.layout" << none
                            << false;
    QTest::newRow("absolute path is a file")
        << QStringList{"/home/u/g.layout"} << int(Cmd::FileOpen) << "/home/u/g.layout" << none
        << false;
    QTest::newRow("path with blanks") << QStringList{"my graphs/a b.layout"} << int(Cmd::FileOpen)
                                      << "my graphs/a b.layout" << none << false;
    QTest::newRow("second path ignored")
        << QStringList{"a.layout", "b.layout"} << int(Cmd::FileOpen) << "a.layout" << none << false;
    QTest::newRow("/p then path") << QStringList{"/p", "a.layout"} << int(Cmd::FilePrint)
                                  << "a.layout" << none << false;
    QTest::newRow("-p is the same switch")
        << QStringList{"-p", "a.layout"} << int(Cmd::FilePrint) << "a.layout" << none << false;
    QTest::newRow("/P is unknown")
        << QStringList{"/P", "a.layout"} << int(Cmd::FileOpen) << "a.layout" << none << false;
    QTest::newRow("/pt with printer driver port")
        << QStringList{"/pt", "a.layout", "lp0", "drv", "port", "extra"} << int(Cmd::FilePrintTo)
        << "a.layout" << QStringList{"lp0", "drv", "port"} << false;
    QTest::newRow("/PT is unknown") << QStringList{"/PT", "a.layout", "lp0"} << int(Cmd::FileOpen)
                                    << "a.layout" << none << false;
    QTest::newRow("unregserver in lower case")
        << QStringList{"/unregserver"} << int(Cmd::AppUnregister) << "" << none << false;
    QTest::newRow("Unregister with Embedding") << QStringList{"-Unregister", "/EMBEDDING"}
                                               << int(Cmd::AppUnregister) << "" << none << true;
    QTest::newRow("dde exact case")
        << QStringList{"/dde", "a.layout"} << int(Cmd::FileDDE) << "a.layout" << none << false;
    QTest::newRow("DDE is unknown")
        << QStringList{"/DDE"} << int(Cmd::FileNew) << "" << none << false;
    QTest::newRow("Automation accepted") << QStringList{"/automation", "a.layout"}
                                         << int(Cmd::FileOpen) << "a.layout" << none << false;
    QTest::newRow("unknown switch ignored") << QStringList{"/foo", "-bar", "a.layout"}
                                            << int(Cmd::FileOpen) << "a.layout" << none << false;
    QTest::newRow("slash alone is a switch")
        << QStringList{"/", "a.layout"} << int(Cmd::FileOpen) << "a.layout" << none << false;
    QTest::newRow("relative path with folder")
        << QStringList{"graphs/a.layout"} << int(Cmd::FileOpen) << "graphs/a.layout" << none
        << false;
    QTest::newRow("/tmp/x is a path, not switch tmp/x")
        << QStringList{"/tmp/x"} << int(Cmd::FileOpen) << "/tmp/x" << none << false;
}

void CommandLineTest::parse() {
    QFETCH(QStringList, args);
    QFETCH(int, command);
    QFETCH(QString, file);
    QFETCH(QStringList, printTo);
    QFETCH(bool, embedded);

    CommandLineInfo info;
    ParseCommandLine(args, info);
    QCOMPARE(int(info.m_nShellCommand), command);
    QCOMPARE(info.m_strFileName, file);
    QCOMPARE(info.m_strPrinterName, printTo[0]);
    QCOMPARE(info.m_strDriverName, printTo[1]);
    QCOMPARE(info.m_strPortName, printTo[2]);
    QCOMPARE(info.m_bRunEmbedded, embedded);
}

QTEST_APPLESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
