#pragma once

#include <QStatusBar>

#include <span>
#include <vector>

class FrameWindow;
class QLabel;
class StringTable;

// The status bar: a message pane that stretches, then one pane per key indicator, each as
// wide as its text and showing it only while its lock is on.
class StatusBar final : public QStatusBar {
    Q_OBJECT
public:
    StatusBar();

    bool Create(FrameWindow* pParent, int id);
    // Pane ids in order; 0 is the message pane. False when a pane's string is missing.
    bool SetIndicators(std::span<const int> ids, const StringTable& strings);

    void SetMessageText(const QString& text);
    QString MessageText() const;
    // Shows or blanks each key pane from the lock state.
    void UpdateKeyPanes();
    // The text a pane shows now (empty while blank).
    QString PaneText(int index) const;
    int PaneCount() const { return static_cast<int>(m_panes.size()); }

    int WindowId() const { return m_nID; }

protected:
    bool event(QEvent* event) override;

private:
    // The height the panes need, which whatever else the bar shows keeps to.
    int PaneHeight() const;

    struct Pane {
        int id = 0;
        QString text;
        QLabel* pLabel = nullptr;
    };
    int m_nID = 0;
    std::vector<Pane> m_panes;
};
