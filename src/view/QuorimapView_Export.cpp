// File > Export view: what the window shows, at its size in device pixels, into a PNG, SVG or
// PDF file, drawn as quorimap-render --size and --view draw it.
#include "view/QuorimapView.h"

#include <QFont>
#include <QStringList>

#include <cerrno>
#include <new>

#include "core/AtomicFile.h"
#include "core/SystemErrorText.h"
#include "doc/QuorimapDoc.h"
#include "draw/FileName.h"
#include "draw/GraphPicture.h"
#include "framework/Application.h"
#include "framework/CommandUI.h"
#include "framework/DocTemplate.h"
#include "framework/FileDialog.h"
#include "res/ResourceIds.h"

void CQuorimapView::OnFileExportView() {
    const CQuorimapDoc* doc = GetDocument();
    if (!doc || DrawsNothing())
        return;
    Application* app = doc->GetDocTemplate() ? doc->GetDocTemplate()->App() : nullptr;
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
    const QSize size = DeviceClientSize();
    DrawControl control;
    control.view = GetViewTransform();
    AtomicFile file(EncodeFileName(path).toStdString());
    QString reason;
    if (file.Open()) {
        // The graph, the options and the view as the window shows them; no selection or other
        // overlay, which belongs to the window only. The picture is named after the file read.
        PictureResult result = PictureResult::Failed;
        try {
            result = WriteGraphPicture(
                *doc->Graph(), Options(), SurfaceSize{size.width(), size.height()}, control,
                static_cast<PictureFormat>(type), doc->GetPathName(), QFont(), file);
        } catch (const std::bad_alloc&) {
            result = PictureResult::NoMemoryForImage;
        }
        if (file.Error() != 0)
            reason = QString::fromStdString(file.ErrorText());
        else if (result == PictureResult::NoMemoryForImage)
            reason = QString::fromStdString(SystemErrorText(ENOMEM));
        else if (result == PictureResult::Failed)
            reason = QStringLiteral("绘制失败");
        else if (!file.Commit())
            reason = QString::fromStdString(file.ErrorText());
    } else {
        reason = QString::fromStdString(file.ErrorText());
    }
    if (reason.isEmpty())
        return;
    file.Cancel(); // the old file stays
    if (app)
        app->DoMessageBox(app->Strings().Load(ids::FW_IDP_PRINT_FILE_FAILED).arg(path, reason));
}

void CQuorimapView::OnUpdateFileExportView(CommandUI& ui) {
    ui.Enable(!DrawsNothing());
}
