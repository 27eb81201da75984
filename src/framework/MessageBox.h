#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class MessageIcon { Information, Warning };

// The program's modal message boxes. Tests install a hook so that nothing blocks on a dialog.
class MessageBox final {
public:
    using Hook = std::function<void(QWidget* parent, const QString& caption, const QString& text,
                                    MessageIcon icon)>;

    // okText labels the one button.
    static void Show(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                     const QString& okText);
    // An empty hook brings the real boxes back.
    static void SetHook(Hook hook);

private:
    // Where the text goes when memory is too short for a box: the message pane of the frame
    // that stands (parent's window, or the active one) and the standard error.
    static void SayWithoutMemory(QWidget* parent, const QString& text) noexcept;
};
