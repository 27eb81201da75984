#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/GraphStatistics.h"

class BackgroundTask;
class CQuorimapView;
class GraphModel;
class QFormLayout;
class QLabel;

// View > Graph information: the file, its size and what the graph holds, counted exactly on
// the worker threads while the dialog shows (the busy cursor meanwhile); counted again when
// the graph changes, and no more once the dialog closes. Every text can be selected, and the
// copy button puts all of it on the clipboard.
class CGraphInfoDlg final : public QDialog {
    Q_OBJECT
public:
    CGraphInfoDlg(CQuorimapView* view, QWidget* parent = nullptr);
    ~CGraphInfoDlg() override;

    int DoModal();
    // Whether the figures are still being counted.
    bool Counting() const;
    // "name\tvalue" lines, as the copy button gives them.
    QString Text() const;
    // The value shown beside one name ("顶点数"…); empty for a name not shown.
    QString Value(const QString& name) const;

    // Tests wrap every count started from now on, on its thread and with the flag that cancels
    // it, for example to see what it gave; an empty hook takes the wrapper away.
    using CountWork = std::function<std::optional<GraphStatistics>()>;
    using CountHook = std::function<std::optional<GraphStatistics>(
        const CountWork& count, const std::atomic<bool>& cancel)>;
    static void SetCountHook(CountHook hook);

protected:
    void done(int result) override;

private:
    void Count();
    void Show(const GraphStatistics& statistics);
    void SetRow(int row, const QString& value);

    QPointer<CQuorimapView> m_pView;
    BackgroundTask* m_pTask = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> m_rows; // name, value
};
