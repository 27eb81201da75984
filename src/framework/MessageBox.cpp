#include "framework/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <new>

#include "framework/FrameWindow.h"

namespace {
MessageBox::Hook& CurrentHook() {
    static MessageBox::Hook hook;
    return hook;
}
} // namespace

void MessageBox::SetHook(Hook hook) {
    CurrentHook() = std::move(hook);
}

void MessageBox::Show(QWidget* parent, const QString& caption, const QString& text,
                      MessageIcon icon, const QString& okText) {
    if (const Hook& hook = CurrentHook()) {
        hook(parent, caption, text, icon);
        return;
    }
    try {
        QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning
                                                     : QMessageBox::Information,
                        caption, text, QMessageBox::Ok, parent);
        box.button(QMessageBox::Ok)->setText(okText);
        box.exec();
    } catch (const std::bad_alloc&) {
        // Short of memory, the box itself may not be made (its icon is drawn when it is). The
        // text then goes where nothing new is needed: the message pane of the window that
        // stands, and the standard error.
        SayWithoutMemory(parent, text);
    }
}

void MessageBox::SayWithoutMemory(QWidget* parent, const QString& text) noexcept {
    try {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    } catch (const std::bad_alloc&) {
    }
    QWidget* window = parent ? parent->window() : QApplication::activeWindow();
    auto* frame = qobject_cast<FrameWindow*>(window);
    if (!frame)
        return;
    try {
        frame->SetMessageText(text);
    } catch (const std::bad_alloc&) {
    }
}
