#pragma once

#include <QPointF>
#include <QSize>

#include <cstdint>
#include <optional>

#include "core/GraphDrawing.h"
#include "framework/View.h"

class CQuorimapDoc;

// The one view: draws the document's graph with its three display options.
class CQuorimapView final : public View {
public:
    CQuorimapView() = default;

    CQuorimapDoc* GetDocument() const;
    DisplayOptions Options() const { return {m_nVertexColor, m_nEdgeColor, m_bShowLabels}; }

    void OnDraw(DrawSurface& surface) override;
    // The window's drawing on the view's worker: the graph, the options and the font as they
    // are now.
    PaintJob MakePaintJob(const PaintTarget& target) override;
    // Without a graph (before the first open, after File > New) there is nothing to draw.
    bool DrawsNothing() const override;

    // The "显示" commands ID_DISPLAY_FIRST..ID_DISPLAY_LAST and their check marks.
    void OnDisplayOption(int id);
    void OnUpdateDisplayOption(CommandUI& ui);
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;

    // Zoom and pan (QuorimapView_Zoom.cpp). The wheel zooms about the pointer, the commands
    // about the centre; zooming out stops at the fitted view. A left-button drag and the
    // arrow keys pan. New and every open show the graph fitted again; a reload keeps the place.
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomFit();
    void OnUpdateZoomIn(CommandUI& ui);
    void OnUpdateZoomOutOrFit(CommandUI& ui); // greyed at the fitted view
    // By `factor`, keeping the client-area point `device` (device pixels) in place.
    void ZoomAbout(double factor, QPointF device);
    void PanBy(QPointF device);
    void OnInitialUpdate() override;
    void OnUpdate(View* pSender, int hint) override;

    static constexpr double kZoomStep = 1.25;
    static constexpr double kMaxZoom = 16777216.0; // 2^24

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Keeps the zoomed place in the middle of the window as the window changes its size.
    void resizeEvent(QResizeEvent* event) override;

public:
    int32_t m_nVertexColor = 1; // red
    int32_t m_nEdgeColor = 2;   // blue
    bool m_bShowLabels = false;

private:
    QPointF DevicePoint(QPointF logical) const;
    QPointF DeviceCentre() const;
    // The scale within 1..kMaxZoom, and the pan such that the window's centre stays on the
    // zoomed client area.
    ViewTransform Bounded(ViewTransform t) const;
    void ApplyTransform(const ViewTransform& t);
    void ResetZoom();
    void ShowZoomInTitle();

    std::optional<QPointF> m_dragFrom; // where the left button went down, while it is down
    ViewTransform m_dragStart;
    QSize m_lastDeviceSize;
};
