#include "framework/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTreeView>
#include <algorithm>

#include "core/FreedMemory.h"
#include "draw/FileName.h"

namespace {
FileDialog::Hook& CurrentHook() {
    static FileDialog::Hook hook;
    return hook;
}

FileDialog::SaveHook& CurrentSaveHook() {
    static FileDialog::SaveHook hook;
    return hook;
}

// "PNG 图片 (*.png)" gives "png".
QString ExtensionOf(const QString& filter) {
    const qsizetype dot = filter.lastIndexOf(QLatin1String("*."));
    return dot < 0 ? QString() : filter.mid(dot + 2).chopped(filter.endsWith(QLatin1Char(')')));
}

// The name with the chosen type's extension unless it has one of the types' already, which
// then is the type.
QString WithExtension(QString name, const QStringList& filters, int& chosen) {
    const QString suffix = QFileInfo(name).suffix();
    for (int i = 0; i < filters.size(); ++i) {
        if (suffix.compare(ExtensionOf(filters[i]), Qt::CaseInsensitive) == 0) {
            chosen = i;
            return name;
        }
    }
    if (chosen >= 0 && chosen < filters.size())
        name += QLatin1Char('.') + ExtensionOf(filters[chosen]);
    return name;
}

enum Column { kName, kSize, kType, kDate };

// The detail view's sizes, types and dates in the default locale's language and formats (the
// file system model would take the system's), and the files of the chosen filter typed by its
// name rather than by what their contents resemble.
class FileListModel final : public QIdentityProxyModel {
public:
    explicit FileListModel(QFileDialog& dlg) : QIdentityProxyModel(&dlg), m_dlg(dlg) {}

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == kName)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale locale;
        switch (index.column()) {
        case kSize:
            return info.isDir() ? QString() : locale.formattedDataSize(info.size());
        case kType:
            if (const QString type = FilterType(info); !type.isEmpty())
                return type;
            return QMimeDatabase().mimeTypeForFile(info).comment();
        case kDate:
            return locale.toString(info.lastModified(), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // "graph文件(*.layout)": a file that matches the selected filter is a "graph文件".
    QString FilterType(const QFileInfo& info) const {
        if (info.isDir())
            return {};
        const QString filter = m_dlg.selectedNameFilter();
        const qsizetype open = filter.indexOf(QLatin1Char('('));
        if (open <= 0 || !filter.endsWith(QLatin1Char(')')))
            return {};
        const QStringList patterns = filter.mid(open + 1, filter.size() - open - 2)
                                         .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& pattern : patterns) {
            if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
                continue;
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
            if (re.match(info.fileName()).hasMatch())
                return filter.left(open).trimmed();
        }
        return {};
    }

    QFileDialog& m_dlg;
};
} // namespace

void FileDialog::SetHook(Hook hook) {
    CurrentHook() = std::move(hook);
}

void FileDialog::Prepare(QFileDialog& dlg) {
    // Our own texts need Qt's widget dialog, not a desktop's native one.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setLocale(QLocale());
    dlg.setProxyModel(new FileListModel(dlg));
    if (auto* list = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Sizes, types and dates as wide as they are; the name takes the rest.
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(kName, QHeaderView::Stretch);
        for (int column : {kSize, kType, kDate})
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

QString FileDialog::GetOpenFileName(QWidget* parent, const QString& filter) {
    if (const Hook& hook = CurrentHook())
        return hook(parent, filter);
    QString path;
    {
        QFileDialog dlg(parent, QString(), QString(), filter);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::AnyFile);
        Prepare(dlg);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            path = QFileInfo(dlg.selectedFiles().constFirst()).absoluteFilePath();
    }
    // The dialog and its file list leave a megabyte or two free in the heap; the file chosen is
    // read next, and may take most of the memory there is.
    ReturnFreedMemory();
    return path;
}

void FileDialog::SetSaveHook(SaveHook hook) {
    CurrentSaveHook() = std::move(hook);
}

QString FileDialog::GetSaveFileName(QWidget* parent, const QString& title, const QString& start,
                                    const QStringList& filters, int& chosen) {
    chosen = 0;
    QString name;
    if (const SaveHook& hook = CurrentSaveHook()) {
        name = hook(parent, filters, chosen);
    } else {
        QFileDialog dlg(parent, title, start);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setNameFilters(filters);
        Prepare(dlg);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
            name = dlg.selectedFiles().constFirst();
            chosen = std::max(0, static_cast<int>(filters.indexOf(dlg.selectedNameFilter())));
        }
    }
    ReturnFreedMemory();
    if (name.isEmpty())
        return {};
    return AbsoluteFileName(WithExtension(name, filters, chosen));
}
