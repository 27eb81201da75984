// The frame's menu bar and keys from the resource tables, automatic enabling when a
// drop-down opens, and the prompts of highlighted items in the message pane.
#include "framework/FrameWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include "framework/CommandUI.h"
#include "framework/StringTable.h"

namespace {

// The arrow keys reach greyed items as the mouse does, so that their prompts show from the
// keyboard too, and a menu of greyed items alone opens with its first one highlighted.
class MenuStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // The style highlights enabled items only; a greyed one that the keyboard reached gets the
    // highlight too, with its text still greyed, so that one sees where the keyboard is.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || (item->state & State_Enabled) ||
            !(item->state & State_Selected) ||
            item->menuItemType == QStyleOptionMenuItem::Separator) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // Drawn as the enabled item is, in the colours of a greyed one on the highlight.
        QStyleOptionMenuItem lit = *item;
        lit.state |= State_Enabled;
        lit.palette.setCurrentColorGroup(QPalette::Active);
        const QColor greyed = item->palette.color(QPalette::Disabled, QPalette::Text);
        lit.palette.setColor(QPalette::Active, QPalette::HighlightedText, greyed);
        lit.palette.setColor(QPalette::Active, QPalette::ButtonText, greyed);
        QProxyStyle::drawControl(element, &lit, painter, widget);
    }
};

} // namespace

void FrameWindow::LoadMenu(std::span<const MenuEntry> menu) {
    std::vector<QMenu*> open;
    for (const MenuEntry& e : menu) {
        switch (e.kind) {
        case MenuKind::Popup: {
            const QString text = QString::fromUtf8(e.text);
            QMenu* m = open.empty() ? menuBar()->addMenu(text) : open.back()->addMenu(text);
            ConnectMenu(m);
            open.push_back(m);
            break;
        }
        case MenuKind::EndPopup:
            open.pop_back();
            break;
        case MenuKind::Separator:
            open.back()->addSeparator();
            break;
        case MenuKind::Item: {
            QAction* action = GetAction(e.id);
            action->setText(QString::fromUtf8(e.text));
            action->setEnabled(!e.grayed);
            open.back()->addAction(action);
            break;
        }
        }
    }

    // F10 enters the menu bar as a lone Alt does: the focus widget gets the key events of
    // Alt's press and release, so both keys behave alike in every state.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    });
}

void FrameWindow::LoadAccelTable(std::span<const AccelEntry> accelerators) {
    for (const AccelEntry& e : accelerators) {
        QAction* action = GetAction(e.id);
        QList<QKeySequence> keys = action->shortcuts();
        keys.append(QKeySequence(e.key));
        action->setShortcuts(keys);
    }
}

void FrameWindow::ConnectMenu(QMenu* pMenu) {
    if (!m_pMenuStyle) {
        m_pMenuStyle = new MenuStyle;
        m_pMenuStyle->setParent(this);
    }
    pMenu->setStyle(m_pMenuStyle);
    connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
        SetMessageText(QString());
        UpdateMenu(pMenu);
    });
    connect(pMenu, &QMenu::aboutToHide, this, [this] {
        // A submenu closing inside its open parent leaves the parent's item highlighted.
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::activePopupWidget())
                SetMessageToIdle();
        });
    });
    connect(pMenu, &QMenu::hovered, this, [this](QAction* action) {
        if (action->menu() || action->isSeparator())
            SetMessageText(QString());
        else
            SetMessageText(Strings().Prompt(action->data().toInt()));
    });
}

void FrameWindow::UpdateMenu(QMenu* pMenu) {
    const QList<QAction*> actions = pMenu->actions(); // the recent-file list may add items
    for (QAction* action : actions) {
        // Items that open submenus are never greyed.
        if (action->isSeparator() || action->menu())
            continue;
        CommandUI ui(action->data().toInt(), action, pMenu);
        Router().Update(ui);
    }
}
