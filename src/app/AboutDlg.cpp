#include "app/AboutDlg.h"

#include "res/Pictures.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// The dialog's font is "宋体" at 9 points; where it is missing, another font that has the
// Chinese glyphs takes its place so that the texts still show and the layout keeps its scale.
QFont DialogFont() {
    QString family;
    const QStringList preferred = {u"宋体"_s,
                                   u"SimSun"_s,
                                   u"NSimSun"_s,
                                   u"WenQuanYi Zen Hei"_s,
                                   u"Noto Sans CJK SC"_s,
                                   u"Noto Serif CJK SC"_s,
                                   u"AR PL UMing CN"_s};
    for (const QString& name : preferred) {
        if (QFontDatabase::hasFamily(name)) {
            family = name;
            break;
        }
    }
    if (family.isEmpty()) {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!chinese.isEmpty())
            family = chinese.front();
    }
    QFont font = QGuiApplication::font();
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPointSize(9);
    return font;
}

// Dialog units: a quarter of the font's average character width across, an eighth of its
// height down, each rounded to the nearest pixel. The average is taken over the 52 Latin
// letters: a Chinese font's own average-width figure would shrink the box.
class DialogUnits final {
public:
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const QString letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_s;
        m_nBaseX = (metrics.horizontalAdvance(letters) + 26) / 52;
        m_nBaseY = metrics.height();
    }
    int X(int du) const { return (du * m_nBaseX + 2) / 4; }
    int Y(int du) const { return (du * m_nBaseY + 4) / 8; }
    QRect Rect(int x, int y, int cx, int cy) const { return {X(x), Y(y), X(cx), Y(cy)}; }

private:
    int m_nBaseX = 0;
    int m_nBaseY = 0;
};

QMargins FrameMargins(const QWidget& window) {
    const QRect inner = window.geometry(), outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Calls back once, when the window it watches is first exposed.
class FirstExpose final : public QObject {
public:
    explicit FirstExpose(std::function<void()> callback) : m_callback(std::move(callback)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_callback)
            std::exchange(m_callback, nullptr)();
        return false;
    }

private:
    std::function<void()> m_callback;
};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(u"关于 Grafolio"_s);
    setModal(true);
    setFont(DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.X(235), du.Y(55));

    // The icon is shown at its own 32x32 size; the dialog-unit box only places it.
    auto* pIcon = new QLabel(this);
    pIcon->setObjectName(u"icon"_s);
    pIcon->setPixmap(res::AppIcon().pixmap(32, 32));
    pIcon->setGeometry(QRect(du.Rect(11, 17, 20, 20).topLeft(), QSize(32, 32)));

    auto* pVersion = new QLabel(u"Grafolio 1.0 版"_s, this);
    pVersion->setObjectName(u"version"_s);
    pVersion->setTextFormat(Qt::PlainText); // no access key: "&" shows as is
    pVersion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pVersion->setGeometry(du.Rect(40, 10, 119, 8));

    auto* pCopyright = new QLabel(u"版权所有 (C) 2026"_s, this);
    pCopyright->setObjectName(u"copyright"_s);
    pCopyright->setTextFormat(Qt::PlainText);
    pCopyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pCopyright->setGeometry(du.Rect(40, 25, 119, 8));

    auto* pOk = new QPushButton(u"确定"_s, this);
    pOk->setObjectName(u"ok"_s);
    pOk->setDefault(true);
    pOk->setGeometry(du.Rect(178, 7, 50, 14));
    pOk->setFocus();
    connect(pOk, &QPushButton::clicked, this, [this] { done(IDOK); });
}

int CAboutDlg::DoModal() {
    // Centred over the parent's window, or the screen, each time; kept on the screen.
    const QWidget* pOwner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* pScreen = pOwner ? pOwner->screen() : QGuiApplication::primaryScreen();
    const QRect area = pScreen ? pScreen->availableGeometry() : QRect();
    const QRect over = pOwner ? pOwner->frameGeometry() : area;
    // Placed by the client area: a move of a window whose frame the window system has not
    // told yet puts the client, not the frame, at the place.
    auto placeWith = [&](const QMargins& frame) {
        const QSize size = this->size().grownBy(frame);
        QPoint place = over.topLeft() + QPoint((over.width() - size.width()) / 2,
                                               (over.height() - size.height()) / 2);
        if (area.isValid()) {
            place.setX(std::clamp(place.x(), area.left(),
                                  std::max(area.left(), area.right() + 1 - size.width())));
            place.setY(std::clamp(place.y(), area.top(),
                                  std::max(area.top(), area.bottom() + 1 - size.height())));
        }
        setGeometry(QRect(place + QPoint(frame.left(), frame.top()), this->size()));
    };
    // Our frame is known once the window exists and, on some systems, only after its first
    // showing; until then the owner's frame tells how thick ours will be, and the box is
    // centred again with its own frame when it first shows.
    winId();
    QMargins frame = FrameMargins(*this);
    if (frame.isNull() && pOwner)
        frame = FrameMargins(*pOwner);
    placeWith(frame);
    FirstExpose again([&] {
        const QMargins real = FrameMargins(*this);
        if (real != frame)
            placeWith(real);
    });
    windowHandle()->installEventFilter(&again);
    const int result = exec();
    windowHandle()->removeEventFilter(&again);
    return result == IDOK ? IDOK : IDCANCEL;
}
