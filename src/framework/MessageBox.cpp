/*
 * Shows a modal box with one button and returns when it is dismissed, unless a hook is installed,
 * which then gets the call instead.
 */
#include "framework/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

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
    // The hook replaces the box entirely and is not given okText.
    if (const Hook& hook = CurrentHook()) {
        hook(parent, caption, text, icon);
        return;
    }
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    caption, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(okText);
    box.exec();
}
