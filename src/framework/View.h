#pragma once

#include <QWidget>

#include "framework/CommandTarget.h"
#include "view/DrawSurface.h"

class Document;
class FrameWindow;

// A view: a widget that paints its document through OnDraw on a drawing surface of its
// client size. Qt repaints the whole client area on every change of width or height.
class View : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    View();
    ~View() override;

    Document* GetDocument() const { return m_pDocument; }
    FrameWindow* GetParentFrame() const;
    SurfaceSize ClientSize() const;

    // Draws the document; the same call serves the screen and the printed page.
    virtual void OnDraw(DrawSurface& surface) = 0;
    // Called once the frame shows the document, and after New and every open.
    virtual void OnInitialUpdate();
    // The document changed: by default repaint all of it.
    virtual void OnUpdate(View* pSender, int hint);

    // Schedules a repaint of the whole client area; with erase the background is cleared first.
    void Invalidate(bool erase = true);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class Document;
    Document* m_pDocument = nullptr;
};
