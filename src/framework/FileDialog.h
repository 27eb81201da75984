#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

// The file dialogs: open, and save as one of a few file types. Tests install hooks that answer
// instead of the user.
class FileDialog final {
public:
    using Hook = std::function<QString(QWidget* parent, const QString& filter)>;
    // The name as the user gave it and the index of the file type chosen.
    using SaveHook =
        std::function<QString(QWidget* parent, const QStringList& filters, int& chosen)>;

    // The chosen file's full path, or an empty string when the user cancels. A typed name
    // need not exist, and no extension is added. The dialog is gone on return, and the heap's
    // free pages are back with the system.
    static QString GetOpenFileName(QWidget* parent, const QString& filter);
    static void SetHook(Hook hook);
    // The save dialog titled `title` for the file types `filters` ("PNG 图片 (*.png)", one
    // extension each), opened at `start` (a folder, or a name in one to offer): the chosen
    // file's full path, or an empty string when the user cancels.
    // A name without the extension of one of the types gets the chosen type's; `chosen` is set
    // to the type of the name returned.
    static QString GetSaveFileName(QWidget* parent, const QString& title, const QString& start,
                                   const QStringList& filters, int& chosen);
    static void SetSaveHook(SaveHook hook);
    // Qt's widget dialog with its file list in the default locale's language and formats, the
    // chosen filter's files typed by the filter's name, and columns wide enough for their texts.
    static void Prepare(QFileDialog& dlg);
};
