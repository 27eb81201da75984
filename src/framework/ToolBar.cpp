#include "framework/ToolBar.h"

#include <QIcon>
#include <QLayout>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include "framework/FrameWindow.h"

namespace {
// The strip's background: the light grey that the button pictures are drawn on, so that their
// see-through background and the strip agree.
constexpr QRgb kStripBackground = qRgb(192, 192, 192);
} // namespace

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
    connect(this, &QToolBar::topLevelChanged, this, &ToolBar::OnFloatingChanged);
    connect(this, &QToolBar::orientationChanged, this,
            [this] { OnFloatingChanged(isFloating()); });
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
    m_pCloseButton->setVisible(floating);
    PlaceCloseButton();
}

void ToolBar::PlaceCloseButton() {
    const QSize s = m_pCloseButton->size();
    if (orientation() == Qt::Horizontal)
        m_pCloseButton->move(width() - s.width() - 2, (height() - s.height()) / 2);
    else
        m_pCloseButton->move((width() - s.width()) / 2, height() - s.height() - 2);
    m_pCloseButton->raise();
}

void ToolBar::resizeEvent(QResizeEvent* event) {
    QToolBar::resizeEvent(event);
    if (m_pCloseButton->isVisible())
        PlaceCloseButton();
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
        // At device pixel ratios 2 and 3 the picture's pixels are repeated, not interpolated.
        QIcon icon(QPixmap::fromImage(cell));
        for (int ratio : {2, 3})
            icon.addPixmap(QPixmap::fromImage(
                cell.scaled(cell.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        QAction* action = m_pFrame->GetAction(e.id);
        action->setIcon(icon);
        action->setIconVisibleInMenu(false); // the pictures belong to the buttons only
        addAction(action);
    }
    return true;
}
