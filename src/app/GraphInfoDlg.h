#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class BackgroundTask;
class CQuorimapView;
class GraphModel;
class QFormLayout;
class QLabel;
struct GraphStatistics;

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
