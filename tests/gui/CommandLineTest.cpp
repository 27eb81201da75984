/*
 * Checks that file names survive decoding to QString and back byte for byte, that argument lists
 * parse into the right command, file and printer, and that the built program answers --help and
 * --version without a display. Qt Test calls each slot ending in _data first and then runs its
 * namesake once per row; QFETCH finds a column by name, and its type must match the one declared.
 * Parsing is tested in-process on lists that leave out the program's name, while the last test
 * starts the executable and looks at its output and exit code.
 */
#include <QProcess>
#include <QTemporaryDir>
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
    void inquiriesAndTheEndOfSwitches_data();
    void inquiriesAndTheEndOfSwitches();
    void programAnswersWithoutAWindow_data();
    void programAnswersWithoutAWindow();
};

void CommandLineTest::fileNamesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // what valid UTF-8 reads as; empty: not checked

    QTest::newRow("ASCII") << QByteArray("g.layout") << QStringLiteral("g.layout");
    QTest::newRow("UTF-8 Chinese") << QByteArray("图.layout") << QStringLiteral("图.layout");
    // These four bytes are U+1F600, which takes two UTF-16 units in a QString, so the pair must be
    // joined again on encoding.
    QTest::newRow("UTF-8 beyond the BMP")
        << QByteArray("\xf0\x9f\x98\x80.layout") << QString::fromUtf8("\xf0\x9f\x98\x80.layout");
    // 0xE9 opens a three-byte sequence, but a dot follows, so the byte has to be carried through
    // on its own.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.layout") << QString();
    QTest::newRow("GBK") << QByteArray("\xcd\xbc.layout") << QString();
    QTest::newRow("lone 0xFF") << QByteArray("\xff") << QString();
    QTest::newRow("cut sequence at the end") << QByteArray("a\xe5\x9b") << QString();
    // A two-byte spelling of '/' that UTF-8 forbids. Decoded leniently it would come back as the
    // single byte 0x2F.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString();
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString();
    // The bytes spell U+DCE9, a lone low surrogate, which valid UTF-8 never holds. All three must
    // come back, not one.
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
    // Three entries give two arguments, as the program's name is dropped. The "/p" behind the name
    // shows that a sequence cut short at the end of one argument takes nothing from the next.
    const QStringList args = DecodeArguments(3, argv);
    QCOMPARE(args.size(), 2);
    QCOMPARE(EncodeFileName(args[0]), bytes);
    QCOMPARE(args[1], QStringLiteral("/p"));
    // Two names that differ only in bytes that are not UTF-8 stay two names.
    QByteArray other = bytes;
    // Flips the lowest bit of the last byte: 0xFF becomes 0xFE, and both are invalid. A decoder
    // that put one replacement character for every bad byte would make the two names equal. Needs
    // at least one byte in each row.
    other[other.size() - 1] = static_cast<char>(other.back() ^ 1);
    QVERIFY(DecodeFileName(other) != name);
}

void CommandLineTest::parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("printTo"); // printer, driver, port
    QTest::addColumn<bool>("embedded");

    // Three entries even when nothing is printed to, because parse() reads indexes 0 to 2 in every
    // row.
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
    // A path turns the default FileNew into FileOpen, but leaves a command that a switch has
    // already set.
    QTest::newRow("/p then path") << QStringList{"/p", "a.layout"} << int(Cmd::FilePrint)
                                  << "a.layout" << none << false;
    QTest::newRow("-p is the same switch")
        << QStringList{"-p", "a.layout"} << int(Cmd::FilePrint) << "a.layout" << none << false;
    // This switch is matched by exact case. As an unknown one it is skipped, and the path alone
    // decides the command.
    QTest::newRow("/P is unknown")
        << QStringList{"/P", "a.layout"} << int(Cmd::FileOpen) << "a.layout" << none << false;
    // After /pt the plain arguments are taken by position: file, printer, driver, port. A fifth is
    // dropped.
    QTest::newRow("/pt with printer driver port")
        << QStringList{"/pt", "a.layout", "lp0", "drv", "port", "extra"} << int(Cmd::FilePrintTo)
        << "a.layout" << QStringList{"lp0", "drv", "port"} << false;
    // Without a known /pt, "lp0" is just a second path and is ignored, so the printer fields stay
    // empty.
    QTest::newRow("/PT is unknown") << QStringList{"/PT", "a.layout", "lp0"} << int(Cmd::FileOpen)
                                    << "a.layout" << none << false;
    QTest::newRow("unregserver in lower case")
        << QStringList{"/unregserver"} << int(Cmd::AppUnregister) << "" << none << false;
    // The embedded flag is set beside the command, not in place of it.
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
    // Read as a switch it would be unknown and skipped, leaving FileNew and no file, as "/DDE"
    // does above.
    QTest::newRow("/tmp/x is a path, not switch tmp/x")
        << QStringList{"/tmp/x"} << int(Cmd::FileOpen) << "/tmp/x" << none << false;
}

void CommandLineTest::parse() {
    QFETCH(QStringList, args);
    QFETCH(int, command);
    QFETCH(QString, file);
    QFETCH(QStringList, printTo);
    QFETCH(bool, embedded);

    // Made anew for each row, so the "no arguments" row sees the defaults and nothing carries
    // over.
    CommandLineInfo info;
    ParseCommandLine(args, info);
    QCOMPARE(int(info.m_nShellCommand), command);
    QCOMPARE(info.m_strFileName, file);
    QCOMPARE(info.m_strPrinterName, printTo[0]);
    QCOMPARE(info.m_strDriverName, printTo[1]);
    QCOMPARE(info.m_strPortName, printTo[2]);
    QCOMPARE(info.m_bRunEmbedded, embedded);
}

void CommandLineTest::inquiriesAndTheEndOfSwitches_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("inquiry");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("file");
    // Plain ints, to match the int columns without registering the enums with Qt's meta-type
    // system.
    const int none = Cmd::NoInquiry, help = Cmd::Help, version = Cmd::Version;
    QTest::newRow("--help") << QStringList{"--help"} << help << int(Cmd::FileNew) << "";
    QTest::newRow("-h") << QStringList{"-h"} << help << int(Cmd::FileNew) << "";
    QTest::newRow("--version") << QStringList{"--version"} << version << int(Cmd::FileNew) << "";
    QTest::newRow("the first inquiry counts")
        << QStringList{"--version", "--help"} << version << int(Cmd::FileNew) << "";
    // An inquiry does not undo what the other arguments set: file and command are still recorded.
    QTest::newRow("after a file") << QStringList{"a.layout", "-h"} << help << int(Cmd::FileOpen)
                                  << "a.layout";
    QTest::newRow("-H is an unknown switch")
        << QStringList{"-H"} << none << int(Cmd::FileNew) << "";
    QTest::newRow("-help is an unknown switch")
        << QStringList{"-help"} << none << int(Cmd::FileNew) << "";
    QTest::newRow("/h is an unknown switch")
        << QStringList{"/h"} << none << int(Cmd::FileNew) << "";
    // The switch has to match as a whole; a known name at its start is not enough.
    QTest::newRow("--helpme is an unknown switch")
        << QStringList{"--helpme", "a.layout"} << none << int(Cmd::FileOpen) << "a.layout";
    // Without the "--" this name would be skipped as an unknown switch.
    QTest::newRow("-- then a name with a dash")
        << QStringList{"--", "-name.layout"} << none << int(Cmd::FileOpen) << "-name.layout";
    // "/p" becomes the file, so "a.layout" is a second path and is ignored, and the command is
    // FileOpen, not FilePrint.
    QTest::newRow("-- then a slash switch is a file")
        << QStringList{"--", "/p", "a.layout"} << none << int(Cmd::FileOpen) << "/p";
    QTest::newRow("-- then --help is a file")
        << QStringList{"--", "--help"} << none << int(Cmd::FileOpen) << "--help";
    // Switches ahead of the "--" keep their effect.
    QTest::newRow("a switch, then --")
        << QStringList{"/p", "--", "-x.layout"} << none << int(Cmd::FilePrint) << "-x.layout";
    QTest::newRow("a second -- is a file")
        << QStringList{"--", "--"} << none << int(Cmd::FileOpen) << "--";
}

void CommandLineTest::inquiriesAndTheEndOfSwitches() {
    QFETCH(QStringList, args);
    QFETCH(int, inquiry);
    QFETCH(int, command);
    QFETCH(QString, file);
    CommandLineInfo info;
    ParseCommandLine(args, info);
    QCOMPARE(int(info.m_nInquiry), inquiry);
    QCOMPARE(int(info.m_nShellCommand), command);
    QCOMPARE(info.m_strFileName, file);
}

void CommandLineTest::programAnswersWithoutAWindow_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output"); // "usage": the usage text
    QTest::addColumn<int>("exitCode");
    const QString version = QStringLiteral("quorimap " QUORIMAP_VERSION "\n");
    QTest::newRow("--help") << QStringList{"--help"} << "usage" << 0;
    QTest::newRow("-h") << QStringList{"-h"} << "usage" << 0;
    QTest::newRow("--version") << QStringList{"--version"} << version << 0;
    QTest::newRow("an inquiry beside a file and a switch")
        << QStringList{"/p", "missing.layout", "--version"} << version << 0;
    // An empty `output` makes the test send standard output to a device that refuses writes; the
    // failure must show in the exit code.
    QTest::newRow("output that cannot be written") << QStringList{"--version"} << "" << 1;
}

// With no display to be had: a program that tried to start its window would fail.
void CommandLineTest::programAnswersWithoutAWindow() {
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    // Starts out empty and serves as the settings folder, so anything the program saves there is
    // found at the end.
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Overrides a platform inherited from the environment, such as offscreen, with which a window
    // could start without a display.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", config.path());
    QProcess program;
    program.setProcessEnvironment(env);
    // On Linux every write to /dev/full fails as if the disk were full.
    if (output.isEmpty())
        program.setStandardOutputFile("/dev/full");
    program.start(QUORIMAP_PROGRAM, args);
    // Also false when the program could not be started.
    QVERIFY(program.waitForFinished(20000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    if (output == QLatin1String("usage")) {
        QVERIFY2(out.startsWith(QStringLiteral("用法: quorimap [FILE.layout]\n")), qPrintable(out));
        // Looks for pieces rather than the whole text, so the wording around them may change. The
        // last piece includes the line break and blanks, since a bare "--" would already be found
        // in "--help".
        for (const char* item :
             {"/p FILE", "/pt FILE", "/Unregister", "--help", "--version", "\n  --  "})
            QVERIFY2(out.contains(QLatin1String(item)), item);
        QVERIFY(out.endsWith(QLatin1Char('\n')));
    } else if (!output.isEmpty()) {
        QCOMPARE(out, output);
    }
    QVERIFY(QDir(config.path()).isEmpty()); // no settings read or written
}

// Creates no application object. The process test gets by without an event loop because
// waitForFinished blocks.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
