#include "framework/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
FileDialog::Hook& CurrentHook() {
    static FileDialog::Hook hook;
    return hook;
}
} // namespace

void FileDialog::SetHook(Hook hook) {
    CurrentHook() = std::move(hook);
}

QString FileDialog::GetOpenFileName(QWidget* parent, const QString& filter) {
    if (const Hook& hook = CurrentHook())
        return hook(parent, filter);
    QFileDialog dlg(parent, QString(), QString(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return QFileInfo(dlg.selectedFiles().constFirst()).absoluteFilePath();
}
