// Messages while the first document's window is on its way: the application holds them and
// tells them over the window once it shows, tells them at once for a start that shows no
// window, and forgets them when the window never comes because a failure was told instead.
#include <QTest>

#include "GuiTestSupport.h"
#include "framework/Application.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/View.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"

namespace {

const QString kEarly = QStringLiteral("构造时出错");

// A document whose constructor reports, before its template has made the frame.
class EarlyComplaintDoc final : public Document {
public:
    EarlyComplaintDoc() { ReportError(kEarly); }
};

class PlainView final : public View {
public:
    void OnDraw(DrawSurface&) override {}
};

class PlainFrame final : public FrameWindow {};

class FailingFrame final : public FrameWindow {
protected:
    int OnCreate(CreateContext&) override { return -1; }
};

// Every box with whether its parent was on screen when it came.
struct Shown {
    QString text;
    QWidget* parent = nullptr;
    bool parentVisible = false;
};

} // namespace

class HeldMessagesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void toldOverTheWindowOnceItShows();
    void toldAtOnceWhenNoWindowShows();
    void forgottenWhenTheWindowFails_data();
    void forgottenWhenTheWindowFails();
    void noHoldWithoutATemplate();

private:
    template <class Frame> void Make() {
        m_app = std::make_unique<Application>(res::Tables());
        m_app->AddDocTemplate(
            DocTemplate::Make<EarlyComplaintDoc, Frame, PlainView>(res::IDR_MAINFRAME));
    }
    QStringList Texts() const {
        QStringList texts;
        for (const Shown& s : m_shown)
            texts.append(s.text);
        return texts;
    }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<Application> m_app;
    QList<Shown> m_shown;
};

void HeldMessagesTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_shown.clear();
    MessageBox::SetHook([this](QWidget* parent, const QString&, const QString& text, MessageIcon) {
        m_shown.append({text, parent, parent && parent->isVisible()});
    });
}

void HeldMessagesTest::cleanup() {
    MessageBox::SetHook({});
    m_app.reset();
    m_folder.reset();
}

void HeldMessagesTest::toldOverTheWindowOnceItShows() {
    Make<PlainFrame>();
    QVERIFY(m_app->GetDocTemplate()->OpenDocumentFile(QString()));
    QVERIFY(m_app->m_pMainWnd);
    QCOMPARE(Texts(), QStringList{kEarly});
    QCOMPARE(m_shown[0].parent, m_app->m_pMainWnd);
    QVERIFY(m_shown[0].parentVisible);
    // Once told, a message is not held again, and later ones come at once.
    QCOMPARE(m_app->ShowHeldMessages(), 0);
    m_app->DoMessageBox(QStringLiteral("后来"));
    QCOMPARE(Texts(), (QStringList{kEarly, QStringLiteral("后来")}));
}

void HeldMessagesTest::toldAtOnceWhenNoWindowShows() {
    Make<PlainFrame>();
    QVERIFY(m_app->GetDocTemplate()->OpenDocumentFile(QString(), false));
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(!m_app->m_pMainWnd->isVisible());
    QCOMPARE(m_shown.size(), 0); // still waiting for a window
    QCOMPARE(m_app->ShowHeldMessages(), 1);
    QCOMPARE(Texts(), QStringList{kEarly});
    QCOMPARE(m_shown[0].parent, nullptr);
}

void HeldMessagesTest::forgottenWhenTheWindowFails_data() {
    QTest::addColumn<bool>("frameFails");
    QTest::addColumn<QString>("told");
    QTest::newRow("the frame cannot be made") << true << QStringLiteral("建立空文档失败。");
    QTest::newRow("the file cannot be opened") << false << QStringLiteral("没有找到 %1。");
}

void HeldMessagesTest::forgottenWhenTheWindowFails() {
    QFETCH(bool, frameFails);
    QFETCH(QString, told);
    if (frameFails)
        Make<FailingFrame>();
    else
        Make<PlainFrame>();
    const QString missing = m_folder->dir.filePath(QStringLiteral("gone.layout"));
    QVERIFY(!m_app->GetDocTemplate()->OpenDocumentFile(missing));
    QVERIFY(!m_app->m_pMainWnd);
    QCOMPARE(Texts(), QStringList{told.contains("%1") ? told.arg(missing) : told});
    QCOMPARE(m_app->ShowHeldMessages(), 0);
    QCOMPARE(m_shown.size(), 1);
}

void HeldMessagesTest::noHoldWithoutATemplate() {
    // Nothing is on its way: a box without a window comes at once.
    Application app(res::Tables());
    app.DoMessageBox(QStringLiteral("现在"));
    QCOMPARE(Texts(), QStringList{QStringLiteral("现在")});
    QCOMPARE(m_shown[0].parent, nullptr);
}

QTEST_MAIN(HeldMessagesTest)
#include "HeldMessagesTest.moc"
