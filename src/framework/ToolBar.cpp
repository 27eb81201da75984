#include "framework/ToolBar.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <QWindow>

#include "framework/FrameWindow.h"
#include "framework/PictureIcon.h"

namespace {
// The strip's background: the light grey that the button pictures are drawn on, so that their
// see-through background and the strip agree.
constexpr QRgb kStripBackground = qRgb(192, 192, 192);

// The raster engine splits a blend of 96 runs or more over its thread pool; a tile of this
// side gives a line or a fill at most 64.
constexpr int kPaintTile = 64;

bool g_bTiledPaint = true;
} // namespace

void ToolBar::SetTiledPaint(bool on) {
    g_bTiledPaint = on;
}

void ToolBar::paintEvent(QPaintEvent* event) {
    // Floating, or with the overflow button that can expand it over the window, the bar paints
    // as Qt's own does: its expanded and animated states fill the background first.
    const auto* extension = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    if (!g_bTiledPaint || isWindow() || (extension && !extension->isHidden())) {
        QToolBar::paintEvent(event);
        return;
    }
    QStyle* style = this->style();
    QStyleOptionToolBar bar;
    initStyleOption(&bar);
    QStyleOptionToolBar handle = bar;
    handle.rect = style->subElementRect(QStyle::SE_ToolBarHandle, &bar, this);
    QPainter painter(this);
    for (const QRect& area : event->region()) {
        for (int y = area.top(); y <= area.bottom(); y += kPaintTile) {
            for (int x = area.left(); x <= area.right(); x += kPaintTile) {
                const QRect tile = QRect(x, y, kPaintTile, kPaintTile) & area;
                // Each tile from the painter's first state, as the whole bar is painted.
                painter.save();
                painter.setClipRect(tile);
                style->drawControl(QStyle::CE_ToolBar, &bar, &painter, this);
                if (handle.rect.intersects(tile))
                    style->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &handle, &painter,
                                         this);
                painter.restore();
            }
        }
    }
}

ToolBar::ToolBar() {
    setMovable(true); // the gripper
    setFloatable(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_pCloseButton = new QToolButton(this);
    m_pCloseButton->setObjectName(QStringLiteral("closeBox"));
    m_pCloseButton->setAutoRaise(true);
    m_pCloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_pCloseButton->setIconSize(QSize(10, 10));
    m_pCloseButton->setFixedSize(14, 14);
    m_pCloseButton->hide();
    connect(m_pCloseButton, &QToolButton::clicked, this, &QWidget::hide);

    m_pSizeGrip = new QSizeGrip(this);
    m_pSizeGrip->setFixedSize(12, 12);
    m_pSizeGrip->hide();
    connect(this, &QToolBar::topLevelChanged, this, &ToolBar::OnFloatingChanged);
    connect(this, &QToolBar::orientationChanged, this, [this] { OnFloatingChanged(isFloating()); });
}

void ToolBar::OnFloatingChanged(bool floating) {
    // Room for the close box at the far end of the floating bar, always from the layout's own
    // margins: a room left over from another orientation would thicken the docked bar.
    if (!m_bBaseMarginsKnown) {
        m_baseMargins = layout()->contentsMargins();
        m_bBaseMarginsKnown = true;
    }
    QMargins m = m_baseMargins;
    const int room = floating ? m_pCloseButton->width() + 2 : 0;
    if (orientation() == Qt::Horizontal)
        m.setRight(m.left() + room);
    else
        m.setBottom(m.top() + room);
    layout()->setContentsMargins(m);
    // The layout's expanded state lays the buttons out in as many rows as the width needs;
    // its overflow button then has nothing to hold and takes no room. Docked, one row again.
    // Folding the rows back is never animated: the layout would keep its overflow button.
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    const bool animated = !floating && frame && frame->isAnimated();
    if (animated)
        frame->setAnimated(false);
    QMetaObject::invokeMethod(layout(), "setExpanded", Q_ARG(bool, floating));
    if (animated)
        frame->setAnimated(true);
    layout()->invalidate(); // which also puts the overflow button away when docked
    if (auto* extension = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        extension->setMaximumSize(floating ? QSize(0, 0) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    m_pCloseButton->setVisible(floating);
    m_pSizeGrip->setVisible(floating);
    PlaceCloseButton();
    if (floating)
        FitToRows();
}

void ToolBar::PlaceCloseButton() {
    // The close box at the top of the far end, the resize corner at the bottom.
    const QSize s = m_pCloseButton->size();
    if (orientation() == Qt::Horizontal)
        m_pCloseButton->move(width() - s.width() - 2, 2);
    else
        m_pCloseButton->move(2, height() - s.height() - 2);
    m_pCloseButton->raise();
    m_pSizeGrip->move(width() - m_pSizeGrip->width(), height() - m_pSizeGrip->height());
    m_pSizeGrip->raise();
}

void ToolBar::FitToRows() {
    if (!isFloating() || m_bFitting)
        return;
    layout()->activate();
    // The far edge of the last row, past which the window has nothing to show.
    const bool horizontal = orientation() == Qt::Horizontal;
    int extent = 0;
    for (QAction* action : actions()) {
        QWidget* w = widgetForAction(action);
        if (w && !w->isHidden())
            extent = std::max(extent, horizontal ? w->geometry().bottom() : w->geometry().right());
    }
    if (extent == 0)
        return;
    const QMargins m = layout()->contentsMargins();
    const int want = extent + 1 + (horizontal ? m.top() : m.left());
    const QSize size = horizontal ? QSize(width(), want) : QSize(want, height());
    if (size != this->size()) {
        m_bFitting = true;
        resize(size);
        m_bFitting = false;
    }
}

bool ToolBar::event(QEvent* event) {
    // Floated, the bar is a window of its own that takes no keys: it never takes the keyboard
    // focus, which stays with the main window, where the arrow keys pan, as after docking. Qt
    // sets the widget's window flags anew each time the bar floats, so the flag goes on the
    // platform window as it shows.
    if (event->type() == QEvent::Show && isWindow() && windowHandle())
        windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus);
    // Leaving an expanded bar folds it back behind its overflow button; floating, it stays.
    if (event->type() == QEvent::Leave && isFloating())
        return QWidget::event(event);
    const bool done = QToolBar::event(event);
    if (event->type() == QEvent::LayoutRequest && isFloating())
        FitToRows();
    return done;
}

void ToolBar::resizeEvent(QResizeEvent* event) {
    QToolBar::resizeEvent(event);
    if (m_pCloseButton->isVisible())
        PlaceCloseButton();
    if (isFloating())
        QMetaObject::invokeMethod(this, &ToolBar::FitToRows, Qt::QueuedConnection);
}

bool ToolBar::CreateEx(FrameWindow* pParent, int id) {
    if (!pParent)
        return false;
    m_pFrame = pParent;
    m_nID = id;
    setParent(pParent);
    setObjectName(QStringLiteral("ToolBar%1").arg(id));
    return true;
}

bool ToolBar::LoadToolBar(std::span<const ToolbarEntry> buttons, const QImage& strip,
                          QSize buttonImage) {
    if (!m_pFrame || strip.isNull())
        return false;
    setIconSize(buttonImage);
    const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    int image = 0;
    for (const ToolbarEntry& e : buttons) {
        m_ids.push_back(e.id);
        if (e.id == 0) {
            addSeparator();
            continue;
        }
        QImage cell =
            argb.copy(image * buttonImage.width(), 0, buttonImage.width(), buttonImage.height());
        ++image;
        for (int y = 0; y < cell.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
            for (int x = 0; x < cell.width(); ++x) {
                if ((row[x] | 0xff000000u) == (kStripBackground | 0xff000000u))
                    row[x] = 0;
            }
        }
        // At every device pixel ratio the picture's pixels are repeated, not interpolated.
        QAction* action = m_pFrame->GetAction(e.id);
        action->setIcon(PictureIcon({cell}));
        action->setIconVisibleInMenu(false); // the pictures belong to the buttons only
        addAction(action);
    }
    return true;
}
