#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

// The file-open dialog. Tests install a hook that answers instead of the user.
class FileDialog final {
public:
    using Hook = std::function<QString(QWidget* parent, const QString& filter)>;

    // The chosen file's full path, or an empty string when the user cancels. A typed name
    // need not exist, and no extension is added. The dialog is gone on return, and the heap's
    // free pages are back with the system.
    static QString GetOpenFileName(QWidget* parent, const QString& filter);
    static void SetHook(Hook hook);
    // Qt's widget dialog with its file list in the default locale's language and formats, the
    // chosen filter's files typed by the filter's name, and columns wide enough for their texts.
    static void Prepare(QFileDialog& dlg);
};
