/*
 * Builds the status bar from a list of pane ids and keeps the pane labels current. Create attaches
 * the bar to its frame, and SetIndicators fills m_panes, which the other methods search by id or
 * index. Until it has run, message text has nowhere to go and is dropped. Key panes keep their
 * words in Pane::text, while the label switches between those words and nothing.
 */
#include "framework/StatusBar.h"

#include <QChildEvent>
#include <QLabel>
#include <QSizeGrip>

#include <algorithm>

#include "framework/FrameWindow.h"
#include "framework/KeyLockState.h"
#include "framework/StandardIds.h"
#include "framework/StringTable.h"

StatusBar::StatusBar() {
    setSizeGripEnabled(true);
}

bool StatusBar::Create(FrameWindow* pParent, int id) {
    if (!pParent)
        return false;
    m_nID = id;
    setObjectName(QStringLiteral("StatusBar%1").arg(id));
    pParent->setStatusBar(this);
    pParent->RegisterStatusBar(this);
    return true;
}

// Panes are appended to those already there. When a string is missing, the panes added before it
// stay.
bool StatusBar::SetIndicators(std::span<const int> ids, const StringTable& strings) {
    for (int id : ids) {
        Pane pane{id, QString(), new QLabel(this)};
        if (id == 0) {
            // The stretch of 1 gives the message pane the free width; the key panes are permanent
            // widgets, which Qt places at the right.
            addWidget(pane.pLabel, 1);
        } else {
            if (!strings.Has(id))
                return false;
            pane.text = strings.Load(id);
            // As wide as its text, so that the pane keeps its place while blank.
            const int margin = pane.pLabel->fontMetrics().horizontalAdvance(QLatin1Char(' '));
            // A text 30 pixels wide with a 4 pixel space gives a pane of 38.
            pane.pLabel->setFixedWidth(pane.pLabel->fontMetrics().horizontalAdvance(pane.text) +
                                       2 * margin);
            pane.pLabel->setAlignment(Qt::AlignCenter);
            pane.pLabel->setFrameShape(QFrame::Panel);
            pane.pLabel->setFrameShadow(QFrame::Sunken);
            addPermanentWidget(pane.pLabel);
        }
        m_panes.push_back(pane);
    }
    UpdateKeyPanes();
    return true;
}

void StatusBar::SetMessageText(const QString& text) {
    for (Pane& pane : m_panes) {
        if (pane.id == 0) {
            pane.pLabel->setText(text);
            return;
        }
    }
}

QString StatusBar::MessageText() const {
    for (const Pane& pane : m_panes) {
        if (pane.id == 0)
            return pane.pLabel->text();
    }
    return {};
}

// The lock state is queried once, so the panes agree with each other. Panes with other ids, the
// message pane among them, are left as they are.
void StatusBar::UpdateKeyPanes() {
    const KeyLockState state = QueryKeyLockState();
    for (Pane& pane : m_panes) {
        bool on = false;
        if (pane.id == ids::ID_INDICATOR_CAPS)
            on = state.caps;
        else if (pane.id == ids::ID_INDICATOR_NUM)
            on = state.num;
        else if (pane.id == ids::ID_INDICATOR_SCRL)
            on = state.scroll;
        else
            continue;
        // An unknown lock state blanks the pane just as an unlocked key does.
        pane.pLabel->setText(state.known && on ? pane.text : QString());
    }
}

// The index follows the order given to SetIndicators, message pane included; one out of range
// gives an empty string.
QString StatusBar::PaneText(int index) const {
    return index >= 0 && index < PaneCount() ? m_panes[index].pLabel->text() : QString();
}

bool StatusBar::event(QEvent* event) {
    // A widget shown in the bar beside the panes (a read's progress bar) gets no more than the
    // panes' height: a taller one would grow the bar, and the view would shrink and be fitted
    // and drawn again when it comes and again when it goes.
    if (event->type() == QEvent::ChildPolished) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        const bool pane = std::any_of(m_panes.begin(), m_panes.end(),
                                      [child](const Pane& p) { return p.pLabel == child; });
        // The size grip and separate windows keep their own height. Before there are panes the
        // height is 0, and setting that as the maximum would make the child vanish.
        if (child && !pane && !qobject_cast<QSizeGrip*>(child) && !child->isWindow() &&
            PaneHeight() > 0)
            child->setMaximumHeight(PaneHeight());
    }
    return QStatusBar::event(event);
}

int StatusBar::PaneHeight() const {
    int height = 0;
    for (const Pane& pane : m_panes)
        height = std::max(height, pane.pLabel->sizeHint().height());
    return height;
}
