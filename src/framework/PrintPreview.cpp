/*
 * Shows the page in Qt's preview widget under a toolbar that steps, zooms and switches between one
 * and two pages. The constructor creates the actions, connects them and then sets the page mode.
 * Changes go to the widget first, and UpdateActions then derives the buttons' state from the
 * widget's page and the two counters kept here. Painting runs the other way: the widget asks for
 * it, and the stored page function draws through Printing::PaintPage. Print and Close only emit
 * signals, which leaves the acting to the owner.
 */
#include "framework/PrintPreview.h"

#include <QAction>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/StandardIds.h"
#include "framework/StringTable.h"

// The preview widget keeps the printer's address, so the printer must outlive this widget.
PrintPreview::PrintPreview(QPrinter& printer, PagePaintFn paint, int pagesAtOnce,
                           const StringTable& strings, QWidget* parent)
    : QWidget(parent), m_paint(std::move(paint)) {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pToolBar->setMovable(false);
    m_pPreview = new QPrintPreviewWidget(&printer, this);

    using namespace ids;
    // Each Command needs its action before the connects and UpdateActions below, which use the
    // looked-up pointers unchecked.
    AddCommand(Command::Print, strings.Load(FW_IDS_PREVIEW_PRINT));
    AddCommand(Command::NextPage, strings.Load(FW_IDS_PREVIEW_NEXT))
        ->setShortcut(QKeySequence::MoveToNextPage);
    AddCommand(Command::PrevPage, strings.Load(FW_IDS_PREVIEW_PREV))
        ->setShortcut(QKeySequence::MoveToPreviousPage);
    AddCommand(Command::OnePage, strings.Load(FW_IDS_PREVIEW_ONEPAGE))->setCheckable(true);
    AddCommand(Command::TwoPages, strings.Load(FW_IDS_PREVIEW_TWOPAGE))->setCheckable(true);
    AddCommand(Command::ZoomIn, strings.Load(FW_IDS_PREVIEW_ZOOMIN))
        ->setShortcut(QKeySequence::ZoomIn);
    AddCommand(Command::ZoomOut, strings.Load(FW_IDS_PREVIEW_ZOOMOUT))
        ->setShortcut(QKeySequence::ZoomOut);
    AddCommand(Command::Close, strings.Load(FW_IDS_PREVIEW_CLOSE))->setShortcut(Qt::Key_Escape);
    // The keys work anywhere in the frame: the preview is shown only while it is the frame's
    // content, and the frame's own keys use none of these.

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pToolBar);
    layout->addWidget(m_pPreview, 1);

    connect(m_pPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* pPrinter) {
        QPainter painter;
        // PaintPage needs an active painter; if none can be started, nothing is drawn.
        if (painter.begin(pPrinter))
            Printing::PaintPage(painter, *pPrinter, m_paint);
    });
    // The current page also changes without the toolbar, by scrolling for instance, so the buttons
    // follow the widget's signal too.
    connect(m_pPreview, &QPrintPreviewWidget::previewChanged, this, &PrintPreview::UpdateActions);
    connect(Action(Command::Print), &QAction::triggered, this, &PrintPreview::printRequested);
    connect(Action(Command::NextPage), &QAction::triggered, this, [this] { StepPage(1); });
    connect(Action(Command::PrevPage), &QAction::triggered, this, [this] { StepPage(-1); });
    connect(Action(Command::OnePage), &QAction::triggered, this, [this] { SetPagesAtOnce(1); });
    connect(Action(Command::TwoPages), &QAction::triggered, this, [this] { SetPagesAtOnce(2); });
    connect(Action(Command::ZoomIn), &QAction::triggered, this, [this] { Zoom(1); });
    connect(Action(Command::ZoomOut), &QAction::triggered, this, [this] { Zoom(-1); });
    connect(Action(Command::Close), &QAction::triggered, this, &PrintPreview::closeRequested);

    m_pPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    // This comes after all actions exist because it ends in UpdateActions.
    SetPagesAtOnce(pagesAtOnce == 2 ? 2 : 1);
    setFocusProxy(m_pPreview);
}

QAction* PrintPreview::AddCommand(Command command, const QString& text) {
    QAction* action = m_pToolBar->addAction(text);
    m_actions[static_cast<size_t>(command)] = action;
    return action;
}

void PrintPreview::SetPagesAtOnce(int pages) {
    m_nPagesAtOnce = pages;
    if (pages == 2)
        m_pPreview->setFacingPagesViewMode();
    else
        m_pPreview->setSinglePageViewMode();
    UpdateActions();
}

void PrintPreview::StepPage(int direction) {
    // A step moves by as many pages as are shown: with two at once, page 3 of 6 leads to 5. A
    // target outside the document leaves the page where it is.
    const int target = m_pPreview->currentPage() + direction * m_nPagesAtOnce;
    if (target >= 1 && target <= m_pPreview->pageCount())
        m_pPreview->setCurrentPage(target);
    UpdateActions();
}

void PrintPreview::Zoom(int step) {
    // At either end the clamped level equals the old one, and the early return keeps the widget's
    // scale in step with the counter.
    const int level = std::clamp(m_nZoomLevel + step, 0, kMaxZoomLevel);
    if (level == m_nZoomLevel)
        return;
    // Level 0 fits the page to the window afresh instead of halving the scale, so it is right even
    // if the window was resized meanwhile. Levels 1 and 2 each double the scale, which relies on
    // step being 1 or -1.
    if (level == 0)
        m_pPreview->fitInView();
    else if (step > 0)
        m_pPreview->zoomIn(2.0);
    else
        m_pPreview->zoomOut(2.0);
    m_nZoomLevel = level;
    UpdateActions();
}

void PrintPreview::UpdateActions() {
    const int page = m_pPreview->currentPage();
    Action(Command::PrevPage)->setEnabled(page > 1);
    // Two pages at once from page 3 of 4 already show the last one: 3 + 2 is past 4, so Next is
    // off.
    Action(Command::NextPage)->setEnabled(page + m_nPagesAtOnce <= m_pPreview->pageCount());
    // A click toggles a checkable action by itself; setting both here keeps exactly one checked,
    // even when the current mode is clicked again.
    Action(Command::OnePage)->setChecked(m_nPagesAtOnce == 1);
    Action(Command::TwoPages)->setChecked(m_nPagesAtOnce == 2);
    Action(Command::ZoomIn)->setEnabled(m_nZoomLevel < kMaxZoomLevel);
    Action(Command::ZoomOut)->setEnabled(m_nZoomLevel > 0);
}
