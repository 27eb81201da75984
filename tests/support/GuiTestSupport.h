#pragma once

// Small helpers shared by the GUI tests: settings and files in a temporary folder, recorders
// in place of the message boxes and the file dialog, and access to the main frame's menus.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <ftw.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/MainFrame.h"
#include "app/QuorimapApp.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/View.h"

// Every message box the program shows, instead of showing it.
struct MessageRecorder {
    struct Box {
        QWidget* parent = nullptr;
        QString caption, text;
        MessageIcon icon = MessageIcon::Warning;
    };
    QList<Box> boxes;
    MessageRecorder() {
        MessageBox::SetHook(
            [this](QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) {
                boxes.append({parent, caption, text, icon});
            });
    }
    ~MessageRecorder() { MessageBox::SetHook({}); }
    QStringList Texts() const {
        QStringList t;
        for (const Box& b : boxes)
            t.append(b.text);
        return t;
    }
};

// Answers the file dialog with the given paths in turn (an empty one cancels).
struct FileDialogStub {
    QStringList answers;
    QStringList filters;
    FileDialogStub() {
        FileDialog::SetHook([this](QWidget*, const QString& filter) {
            filters.append(filter);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    ~FileDialogStub() { FileDialog::SetHook({}); }
};

// A folder for graph files and the user's settings, made the current directory.
struct TestFolder {
    QTemporaryDir dir;
    QString oldCurrent = QDir::currentPath();
    QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    TestFolder() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
        // The same folder for what looks at the settings file before QSettings does.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        QDir::setCurrent(dir.path());
    }
    ~TestFolder() {
        QDir::setCurrent(oldCurrent);
        qputenv("XDG_CONFIG_HOME", oldConfigHome);
        // By the names' bytes: QTemporaryDir cannot remove a name that is no UTF-8.
        ::nftw(
            QFile::encodeName(dir.path()).constData(),
            [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    QString Write(const QString& name, const QByteArray& content) const {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QString SettingsFile() const { return dir.filePath("config/druve vistrel/Quorimap.conf"); }
};

// The bars of a frame as the user sees them: menu bar, tool bars, status bar.
inline QList<QWidget*> Bars(QMainWindow* frame) {
    QList<QWidget*> bars{frame->menuWidget()};
    for (QToolBar* bar : frame->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        bars.append(bar);
    bars.append(frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly));
    return bars;
}

// From now on every drawing of a view takes `delayMs` longer and marks its corner pixel red,
// so that a test can tell a new drawing from the last one.
inline void SlowDrawingsMarkTheirCorner(std::atomic<int>& delayMs) {
    View::SetPaintJobHook([&delayMs](PaintJob job) {
        return [&delayMs, job = std::move(job)](QImage& image, const DrawControl& control) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            const DrawStatus status = job(image, control);
            image.setPixel(0, 0, qRgb(255, 0, 0));
            return status;
        };
    });
}

inline const QByteArray kTriangle = "% three vertices\n3 3\n0 0 2 3\n10 5 1 3\n5 10 1 2\n";
inline const QByteArray kSquare = "4 4\n0 0 2 4\n1 0 1 3\n1 1 2 4\n0 1 3 1\n";
inline const QByteArray kMalformed = "3 3\n0 0 2 3\n10 5 1 3\n"; // a vertex line missing

// A ring of n vertices, each joined to its four nearest on either side: about 60 bytes a line.
inline QByteArray RingLayout(int n) {
    QByteArray text = QByteArray::number(n) + ' ' + QByteArray::number(4 * n) + '\n';
    text.reserve(qsizetype(n) * 64);
    for (int i = 0; i < n; ++i) {
        text += QByteArray::number(1000 + i % 997) + '.' + QByteArray::number(i % 89) + ' ' +
                QByteArray::number(2000 + i % 991) + ".25";
        for (int d : {-4, -3, -2, -1, 1, 2, 3, 4})
            text += ' ' + QByteArray::number((i + d + n) % n + 1);
        text += '\n';
    }
    return text;
}

// With `early`, the start-up's early work runs first, as the program's own Run does it.
inline std::unique_ptr<CQuorimapApp> StartApp(const QStringList& args, bool* started = nullptr,
                                              bool early = false) {
    auto app = std::make_unique<CQuorimapApp>();
    if (early)
        app->StartEarly(args);
    app->SetArguments(args);
    const bool ok = app->InitInstance();
    if (started)
        *started = ok;
    return app;
}

inline CMainFrame* Frame(const CQuorimapApp& app) {
    return static_cast<CMainFrame*>(app.m_pMainWnd);
}

// A drop-down of the menu bar, or a submenu of it, by its text.
inline QMenu* FindMenu(QWidget* owner, const QString& text) {
    QList<QAction*> actions;
    if (auto* frame = qobject_cast<QMainWindow*>(owner))
        actions = frame->menuBar()->actions();
    else if (auto* menu = qobject_cast<QMenu*>(owner))
        actions = menu->actions();
    for (QAction* a : actions) {
        if (a->menu() && a->text() == text)
            return a->menu();
    }
    return nullptr;
}

// Opens a drop-down as the user would (aboutToShow runs) and closes it again.
inline void OpenMenu(QMenu* menu) {
    menu->popup(QPoint(10, 10));
}
inline void CloseMenu(QMenu* menu) {
    menu->hide();
}

inline QStringList ItemTexts(QMenu* menu) {
    QStringList t;
    for (QAction* a : menu->actions()) {
        if (a->isVisible())
            t.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return t;
}
