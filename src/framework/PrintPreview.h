#pragma once

#include "framework/Printing.h"

#include <QWidget>

#include <array>

class QAction;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;
class StringTable;

// The print preview that takes the view's place in the frame: its own toolbar over the page,
// drawn by the same page function, on the same printer, as the printout.
class PrintPreview final : public QWidget {
    Q_OBJECT

public:
    enum class Command { Print, NextPage, PrevPage, OnePage, TwoPages, ZoomIn, ZoomOut, Close };

    // pagesAtOnce: 2 shows two pages side by side, anything else one. The buttons are labelled
    // from the string table.
    PrintPreview(QPrinter& printer, PagePaintFn paint, int pagesAtOnce, const StringTable& strings,
                 QWidget* parent = nullptr);

    int PagesAtOnce() const { return m_nPagesAtOnce; }
    int ZoomLevel() const { return m_nZoomLevel; }
    QAction* Action(Command command) const { return m_actions[static_cast<size_t>(command)]; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QPrintPreviewWidget* PreviewWidget() const { return m_pPreview; }

signals:
    // The owner closes the preview first, then prints.
    void printRequested();
    void closeRequested();

private:
    static constexpr int kMaxZoomLevel = 2;

    QAction* AddCommand(Command command, const QString& text);
    void SetPagesAtOnce(int pages);
    void StepPage(int direction);
    void Zoom(int step);
    void UpdateActions();

    PagePaintFn m_paint;
    QToolBar* m_pToolBar = nullptr;
    QPrintPreviewWidget* m_pPreview = nullptr;
    std::array<QAction*, 8> m_actions{};
    int m_nPagesAtOnce = 1;
    int m_nZoomLevel = 0; // 0 is the whole page
};
