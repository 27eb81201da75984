// File > Export view: what the window shows, at its size in device pixels, into a PNG, SVG or
// PDF file, drawn as quorimap-render --size and --view draw it.
#include "view/QuorimapView.h"

#include <QFont>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <new>

#include "core/AtomicFile.h"
#include "core/GraphModel.h"
#include "core/SystemErrorText.h"
#include "doc/QuorimapDoc.h"
#include "draw/FileName.h"
#include "draw/GraphPicture.h"
#include "framework/Application.h"
#include "framework/CommandUI.h"
#include "framework/DocTemplate.h"
#include "framework/FileDialog.h"
#include "res/ResourceIds.h"
#include "view/BackgroundTask.h"

namespace {

// Writes the picture whole into `path`; the reason it failed, or "" when written.
QString WritePicture(const GraphModel& graph, const DisplayOptions& options, SurfaceSize size,
                     const DrawControl& control, PictureFormat format, const QString& title,
                     const QString& path) {
    AtomicFile file(EncodeFileName(path).toStdString());
    if (!file.Open())
        return QString::fromStdString(file.ErrorText());
    PictureResult result = PictureResult::Failed;
    try {
        result = WriteGraphPicture(graph, options, size, control, format, title, QFont(), file);
    } catch (const std::bad_alloc&) {
        result = PictureResult::NoMemoryForImage;
    }
    QString reason;
    if (file.Error() != 0)
        reason = QString::fromStdString(file.ErrorText());
    else if (result == PictureResult::NoMemoryForImage)
        reason = QString::fromStdString(SystemErrorText(ENOMEM));
    else if (result == PictureResult::Failed)
        reason = QStringLiteral("绘制失败");
    else if (!file.Commit())
        reason = QString::fromStdString(file.ErrorText());
    file.Cancel(); // after a failure the old file stays
    return reason;
}

} // namespace

void CQuorimapView::OnFileExportView() {
    const CQuorimapDoc* doc = GetDocument();
    if (!doc || DrawsNothing())
        return;
    // The file types in the order of PictureFormat.
    static const QStringList kTypes = {QStringLiteral("PNG 图片 (*.png)"),
                                       QStringLiteral("SVG 图形 (*.svg)"),
                                       QStringLiteral("PDF 文档 (*.pdf)")};
    // Offered beside the file read, named after it.
    QString start = doc->GetPathName();
    if (const qsizetype dot = start.lastIndexOf(QLatin1Char('.'));
        dot > start.lastIndexOf(QLatin1Char('/')))
        start.truncate(dot);
    int type = 0;
    const QString path =
        FileDialog::GetSaveFileName(this, QStringLiteral("导出视图"), start, kTypes, type);
    if (path.isEmpty())
        return;
    // A snapshot of what the window shows: the graph (shared, never changed while held), the
    // options and the view; no selection or other overlay, which is the window's alone. The
    // picture is drawn and written off the UI thread, which stays free; the reason of a
    // failure comes back to it.
    const QSize device = DeviceClientSize();
    const SurfaceSize size{device.width(), device.height()};
    DrawControl control;
    control.view = GetViewTransform();
    Application* app = doc->GetDocTemplate() ? doc->GetDocTemplate()->App() : nullptr;
    if (!m_pExportTask)
        m_pExportTask = new BackgroundTask(this);
    m_pExportTask->Start([graph = doc->Graph(), options = Options(), size, control,
                          format = static_cast<PictureFormat>(type), title = doc->GetPathName(),
                          path, app](const std::atomic<bool>&) -> BackgroundTask::Delivery {
        const QString reason = WritePicture(*graph, options, size, control, format, title, path);
        if (reason.isEmpty() || !app)
            return {};
        return [app, path, reason] {
            app->DoMessageBox(app->Strings().Load(ids::FW_IDP_PRINT_FILE_FAILED).arg(path, reason));
        };
    });
}

bool CQuorimapView::IsExporting() const {
    return m_pExportTask && m_pExportTask->Busy();
}

void CQuorimapView::OnUpdateFileExportView(CommandUI& ui) {
    ui.Enable(!DrawsNothing());
}
