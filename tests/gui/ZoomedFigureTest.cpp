// quorimap-render --view draws what the window shows at that zoom and size.
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <cmath>

#include "GuiTestSupport.h"
#include "view/QuorimapView.h"

namespace {

// A few hundred vertices spread unevenly, each joined to the next few: lines of every length
// and direction, many of them through the edges of a zoomed view.
QByteArray Layout() {
    constexpr int n = 300;
    QByteArray text = QByteArray::number(n) + ' ' + QByteArray::number(3 * n) + '\n';
    unsigned seed = 11;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 10007u; };
    for (int i = 0; i < n; ++i) {
        // The first two where the deep views look, so that they show a dot and its lines.
        if (i < 2)
            text += i == 0 ? "0.25 0.0625" : "0.7 0.2";
        else
            text += QByteArray::number(next() / 10007.0, 'g', 17) + ' ' +
                    QByteArray::number(std::pow(next() / 10007.0, 2.0), 'g', 17);
        for (int k = 1; k <= 3; ++k)
            text += ' ' + QByteArray::number((i + k * 7) % n + 1);
        text += '\n';
    }
    return text;
}

} // namespace

class ZoomedFigureTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rendererDrawsWhatTheWindowShows_data();
    void rendererDrawsWhatTheWindowShows();

private:
    CQuorimapView* view() const {
        return static_cast<CQuorimapView*>(Frame(*m_app)->GetActiveView());
    }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
    QString m_layout;
};

void ZoomedFigureTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_layout = m_folder->Write("g.layout", Layout());
    m_app = StartApp({m_layout});
    QVERIFY(m_app->m_pMainWnd);
    View::SetSyncWait(10000); // a loaded machine's drawing still counts as quick
    Frame(*m_app)->resize(700, 500);
    QVERIFY(QTest::qWaitForWindowExposed(Frame(*m_app)));
}

void ZoomedFigureTest::cleanup() {
    View::SetSyncWait(-1);
    m_app.reset();
    m_folder.reset();
}

void ZoomedFigureTest::rendererDrawsWhatTheWindowShows_data() {
    QTest::addColumn<QString>("view"); // CX,CY,FACTOR
    QTest::newRow("fitted") << "0.5,0.5,1";
    QTest::newRow("fitted, moved") << "0.3,0.6,1";
    QTest::newRow("twice about the middle") << "0.5,0.5,2";
    QTest::newRow("off the middle") << "0.31,0.77,2.5";
    QTest::newRow("deep") << "0.25,0.0625,30000";
    QTest::newRow("deepest") << "0.7,0.2,16777216";
    QTest::newRow("a corner, moved back onto the drawing") << "0,0,8";
    QTest::newRow("far outside") << "50,-50,3";
}

void ZoomedFigureTest::rendererDrawsWhatTheWindowShows() {
    QFETCH(QString, view);
    const QStringList parts = view.split(QLatin1Char(','));
    this->view()->CentreOn(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble());
    // A paint asks for the drawing and waits for it; the grab after it shows the finished one.
    static_cast<void>(this->view()->grab());
    QVERIFY(QTest::qWaitFor([&] { return !this->view()->IsDrawing(); }, 20000));
    const QRect client = this->view()->contentsRect();
    const QImage shown =
        this->view()->grab().toImage().copy(client).convertToFormat(QImage::Format_RGB32);
    const QSize size = this->view()->DeviceClientSize();
    QCOMPARE(shown.size(), size);

    const QString png = m_folder->dir.filePath(QStringLiteral("view.png"));
    QProcess render;
    render.start(QStringLiteral(QUORIMAP_RENDER_TOOL),
                 {QStringLiteral("--size"),
                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                  QStringLiteral("--view"), view, QStringLiteral("-o"), png, m_layout});
    QVERIFY(render.waitForFinished(30000));
    QCOMPARE(render.exitCode(), 0);
    const QImage drawn = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), size);
    int differ = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            differ += drawn.pixel(x, y) != shown.pixel(x, y);
    QCOMPARE(differ, 0);
    // Something of the graph is in the picture.
    int ink = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ink += shown.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(ink > 0);
}

QTEST_MAIN(ZoomedFigureTest)
#include "ZoomedFigureTest.moc"
