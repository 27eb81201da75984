#include "framework/ToolBar.h"

#include <QIcon>
#include <QPixmap>

#include "framework/FrameWindow.h"

namespace {
// The strip's background: the classic button face, see-through on the buttons.
constexpr QRgb kStripBackground = qRgb(192, 192, 192);
} // namespace

ToolBar::ToolBar() {
    setMovable(true); // the gripper
    setFloatable(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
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
        QAction* action = m_pFrame->GetAction(e.id);
        action->setIcon(QIcon(QPixmap::fromImage(cell)));
        action->setIconVisibleInMenu(false); // the pictures belong to the buttons only
        addAction(action);
    }
    return true;
}
