/*
 * Shows a table of facts about the view's graph and fills it in two stages. Count() writes the
 * file rows at once, puts a placeholder in the others and starts a background task; the task's
 * delivery then passes the result to Show(). The constructor starts the first count, and the
 * view's GraphReplaced signal starts another. Row values index m_rows, which ties the enum, the
 * names and the labels together. Closing the dialog cancels the task, and the destructor deletes
 * it before the labels go.
 */
#include "app/GraphInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/CoordinateText.h"
#include "core/GraphModel.h"
#include "core/GraphStatistics.h"
#include "core/WorkerPool.h"
#include "doc/QuorimapDoc.h"
#include "view/BackgroundTask.h"
#include "view/QuorimapView.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// The rows, in order; the first two come from the file, the rest from the count.
enum Row {
    kFile,
    kSize,
    kVertices,
    kEntries,
    kEdges,
    kOneWay,
    kSelfLoops,
    kRepeated,
    kOutOfRange,
    kIsolated,
    kBoxX,
    kBoxY,
    kDegree,
    kRows
};

// Must keep the order of Row. A surplus name does not compile, but one too few does and leaves a
// null pointer at the end.
const char* const kNames[kRows] = {
    "文件",
    "文件大小",
    "顶点数",
    "列出的邻点条目",
    "边（不同顶点的无序对）",
    "单向条目",
    "自环条目",
    "重复条目",
    "超出 1..n 的编号",
    "孤立顶点",
    "x 坐标范围",
    "y 坐标范围",
    "度（最小 / 平均 / 最大）",
};

QString Number(int64_t v) {
    return QString::number(v);
}

QString Shortest(double v) {
    return QString::fromStdString(layout_text::ShortestText(v));
}

// A function-local static, so the hook is constructed on first use and shared by all instances of
// the dialog.
CGraphInfoDlg::CountHook& Hook() {
    static CGraphInfoDlg::CountHook hook;
    return hook;
}

} // namespace

CGraphInfoDlg::CGraphInfoDlg(CQuorimapView* view, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pView(view), m_pTask(new BackgroundTask(this)) {
    setWindowTitle(u"图形信息"_s);
    setModal(true);
    auto* pForm = new QFormLayout;
    pForm->setLabelAlignment(Qt::AlignLeft);
    // Adds the pairs in Row order, so that m_rows[row] is the row's own pair. The object names
    // follow the same numbers: "value2" is the vertex count.
    for (int row = 0; row < kRows; ++row) {
        auto* pName = new QLabel(QString::fromUtf8(kNames[row]) + u"："_s, this);
        auto* pValue = new QLabel(this);
        pValue->setObjectName(u"value%1"_s.arg(row));
        // A path may hold characters that look like markup; plain text shows them as they are.
        pValue->setTextFormat(Qt::PlainText);
        pValue->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        pName->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pForm->addRow(pName, pValue);
        m_rows.emplace_back(pName, pValue);
    }
    auto* pCopy = new QPushButton(u"复制(&C)"_s, this);
    pCopy->setObjectName(u"copy"_s);
    auto* pClose = new QPushButton(u"关闭"_s, this);
    pClose->setObjectName(u"close"_s);
    pClose->setDefault(true);
    // Text() is read at the click, so a copy made during a count holds the placeholders.
    connect(pCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Text()); });
    connect(pClose, &QPushButton::clicked, this, [this] { done(IDOK); });
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(pCopy);
    pButtons->addWidget(pClose);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addLayout(pButtons);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    if (m_pView)
        connect(m_pView, &CQuorimapView::GraphReplaced, this, &CGraphInfoDlg::Count);
    Count();
}

// The task's work and delivery capture `this`, so the task goes first, while m_rows and the labels
// still exist; left to QObject's child clean-up, it would outlive m_rows.
CGraphInfoDlg::~CGraphInfoDlg() {
    delete m_pTask; // stops the count and waits for its thread
}

int CGraphInfoDlg::DoModal() {
    return exec() == IDOK ? IDOK : IDCANCEL;
}

// The close button, Escape and the title bar all end here, so this one override stops the count
// however the dialog is closed.
void CGraphInfoDlg::done(int result) {
    m_pTask->Cancel();
    unsetCursor();
    QDialog::done(result);
}

void CGraphInfoDlg::SetCountHook(CountHook hook) {
    Hook() = std::move(hook);
}

bool CGraphInfoDlg::Counting() const {
    return m_pTask->Busy();
}

void CGraphInfoDlg::SetRow(int row, const QString& value) {
    // No range check: `row` must be a Row value below kRows.
    m_rows[static_cast<std::size_t>(row)].second->setText(value);
}

QString CGraphInfoDlg::Value(const QString& name) const {
    for (const auto& [pName, pValue] : m_rows) {
        if (pName->text() == name + u"："_s)
            return pValue->text();
    }
    return {};
}

// chopped(1) takes off the full-width colon that the constructor added to each name; it is a
// single QChar.
QString CGraphInfoDlg::Text() const {
    QString text;
    for (const auto& [pName, pValue] : m_rows)
        text += pName->text().chopped(1) + u'\t' + pValue->text() + u'\n';
    return text;
}

void CGraphInfoDlg::Count() {
    const CQuorimapDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    // Shared ownership, moved into the task below, keeps this graph alive for the count even if
    // the document lets go of it.
    std::shared_ptr<const GraphModel> graph = doc ? doc->Graph() : nullptr;
    const QString path = doc ? doc->GetPathName() : QString();
    SetRow(kFile, path.isEmpty() ? u"（无）"_s : path);
    const QFileInfo info(path);
    SetRow(kSize, info.isFile() ? u"%1 字节"_s.arg(info.size()) : u"—"_s);
    for (int row = kVertices; row < kRows; ++row)
        SetRow(row, u"正在计算…"_s);
    if (!graph) {
        m_pTask->Cancel();
        return;
    }
    setCursor(Qt::BusyCursor);
    // The hook is copied here, so a later SetCountHook leaves this count alone. Widgets are
    // touched in the delivery and not in the work, because Qt allows that only on the GUI thread.
    m_pTask->Start(
        [this, graph = std::move(graph), hook = Hook()](const std::atomic<bool>& cancel) {
            // Captures the graph and the cancel flag by reference, so a hook may call it only
            // before returning and must not keep it.
            const CountWork count = [&] {
                return ComputeStatistics(*graph, WorkerPool::Shared(), &cancel);
            };
            auto statistics = hook ? hook(count, cancel) : count();
            return BackgroundTask::Delivery([this, statistics] {
                unsetCursor();
                // An empty result replaces the placeholder in each counted row; the file rows keep
                // their values.
                if (!statistics) {
                    for (int row = kVertices; row < kRows; ++row)
                        SetRow(row, u"内存不足，无法计算"_s);
                    return;
                }
                Show(*statistics);
            });
        });
}

void CGraphInfoDlg::Show(const GraphStatistics& s) {
    SetRow(kVertices, Number(s.vertices));
    SetRow(kEntries, Number(s.entries));
    SetRow(kEdges, Number(s.edges));
    SetRow(kOneWay, Number(s.one_way_entries));
    SetRow(kSelfLoops, Number(s.self_loops));
    SetRow(kRepeated, Number(s.repeated_entries));
    SetRow(kOutOfRange, Number(s.out_of_range_entries));
    SetRow(kIsolated, Number(s.isolated_vertices));
    // Without vertices there is no bounding box and no degree to show, so these rows get a dash;
    // the counts above still show their numbers.
    if (s.vertices == 0) {
        for (const int row : {kBoxX, kBoxY, kDegree})
            SetRow(row, u"—"_s);
        return;
    }
    SetRow(kBoxX, u"%1 到 %2"_s.arg(Shortest(s.bbox_min_x), Shortest(s.bbox_max_x)));
    SetRow(kBoxY, u"%1 到 %2"_s.arg(Shortest(s.bbox_min_y), Shortest(s.bbox_max_y)));
    SetRow(kDegree, u"%1 / %2 / %3"_s.arg(Number(s.degree_min), Shortest(s.degree_mean),
                                          Number(s.degree_max)));
}
