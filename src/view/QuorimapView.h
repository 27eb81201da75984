#pragma once

#include <QPointF>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/GraphDrawing.h"
#include "core/ZoomedView.h"
#include "framework/View.h"

class BackgroundTask;
class QTimer;
class CQuorimapDoc;
class GraphModel;
class VertexIndex;

// The one view: draws the document's graph with its three display options.
class CQuorimapView final : public View {
    Q_OBJECT
public:
    CQuorimapView();
    ~CQuorimapView() override;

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
    // Zoomed by `factor` (1: the fitted scale) about the model point (x, y) at the centre, as
    // quorimap-render --view draws it.
    void CentreOn(double x, double y, double factor);
    // File > Export view (QuorimapView_Export.cpp): what the window shows, at its size in
    // device pixels, into a PNG, SVG or PDF file chosen in a save dialog, drawn and written off
    // the UI thread; the old file is kept and the reason shown when it fails. A second export
    // started before the first is written drops the first one's message. Greyed without a
    // graph.
    void OnFileExportView();
    void OnUpdateFileExportView(CommandUI& ui);
    // An export is being drawn or written.
    bool IsExporting() const;
    void OnInitialUpdate() override;
    void OnUpdate(View* pSender, int hint) override;

    static constexpr double kZoomStep = 1.25;
    static constexpr double kMaxZoom = kMaxViewZoom;

    // Asking the drawing (QuorimapView_Inspect.cpp). After each new graph a spatial index of
    // its vertices is built on a thread of its own; until it is there nothing is picked. The
    // message pane names the vertex under the pointer, or else the selected one; a click
    // selects, Escape or a click on nothing clears, and the selection shows as a highlight
    // over the drawing, never drawn into it.
    //
    // The vertex within kPickRadius device pixels of the pointer (0-based), -1 for none.
    int32_t HoveredVertex() const { return m_nHovered; }
    int32_t SelectedVertex() const { return m_nSelected; }
    // Selects vertex v (0-based) of the graph shown, or clears the selection with -1.
    void SelectVertex(int32_t v);
    // Edit > Find vertex once a number is chosen: centres the view on v at a zoom where it and
    // its neighbours fill about half the view (an isolated vertex at kFindCloseZoom), and
    // selects it. Waits for the index, and for the vertices that list v, when they are not there
    // yet.
    void FindVertex(int32_t v);
    // The index of the graph shown is there to be used.
    bool IndexReady() const { return m_pIndex != nullptr; }
    // Work for the graph shown still runs in the background (index, listings, a find).
    bool Inspecting() const;
    // The graph shown, as the inspection knows it: the document's once the view has seen it.
    std::shared_ptr<const GraphModel> InspectedGraph() const { return m_pInspected; }
    // The message pane's account of vertex v: "顶点 48213  (0.25, -3.5)  邻点 6" with its
    // 1-based number, its coordinates in the shortest text that reads back to them and, once
    // known, the number of distinct other vertices joined to it by a line (those it lists and
    // those that list it).
    static QString DescribeVertex(const GraphModel& graph, int32_t v,
                                  std::optional<int64_t> neighbours);
    OverlayJob MakeOverlayJob() override;

    static constexpr double kPickRadius = 4.0;
    // A press and release no further apart than this, in pixels of the pointer, is a click.
    static constexpr int kClickSlop = 3;
    static constexpr double kFindCloseZoom = 64.0;
    // How long the pointer rests on a vertex before its neighbours are counted.
    static constexpr int kRestMs = 120;

signals:
    // The document's graph was replaced (an open, a reload, New).
    void GraphReplaced();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Keeps the zoomed place in the middle of the window as the window changes its size.
    void resizeEvent(QResizeEvent* event) override;

public:
    int32_t m_nVertexColor = 1; // red
    int32_t m_nEdgeColor = 2;   // blue
    bool m_bShowLabels = false;

private:
    QPointF DevicePoint(QPointF logical) const;
    QPointF DeviceCentre() const;
    // BoundedView for the window's client area.
    ViewTransform Bounded(ViewTransform t) const;
    void ApplyTransform(const ViewTransform& t);
    void ResetZoom();
    void ShowZoomInTitle();

    // What touches one vertex: the vertices whose lists name it, and how many distinct
    // vertices a line joins it to.
    struct Incidence {
        int32_t vertex = -1;
        std::vector<int32_t> listers;
        int64_t neighbours = 0;
    };
    // The document's graph, seen anew after an open, a reload or New.
    void OnGraphReplaced(int hint);
    void StartIndex(std::shared_ptr<const GraphModel> previous,
                    std::shared_ptr<const VertexIndex> previousIndex);
    // The vertex under the device point, -1 without an index.
    int32_t PickAt(QPointF device) const;
    void HoverAt(std::optional<QPointF> device);
    // The pointer's vertex again after the drawing moved under it.
    void HoverUnderCursor();
    void ShowRestingText();
    std::shared_ptr<const Incidence> Known(int32_t v) const;
    // Asks for the incidence of the selected vertex, else the hovered one, when not known.
    void AskIncidence();
    void ApplyFind();

    std::optional<QPointF> m_dragFrom; // where the left button went down, while it is down
    QPointF m_pressAt;                 // the same in logical pixels of the pointer
    bool m_bPanning = false;           // the drag has gone beyond the drag distance
    ViewTransform m_dragStart;
    QSize m_lastDeviceSize;

    std::shared_ptr<const GraphModel> m_pInspected; // the graph the index below is for
    std::shared_ptr<const VertexIndex> m_pIndex;    // null until built
    BackgroundTask* m_pIndexTask = nullptr;
    BackgroundTask* m_pExportTask = nullptr; // the last export, off the UI thread
    BackgroundTask* m_pIncidenceTask = nullptr;
    QTimer* m_pRestTimer = nullptr; // runs while the pointer has not rested on its vertex yet
    int32_t m_nAsked = -1;          // the vertex whose incidence is being found
    std::vector<std::shared_ptr<const Incidence>> m_known; // the last few found, newest last
    int32_t m_nHovered = -1;
    int32_t m_nSelected = -1;
    std::optional<int32_t> m_pendingFind;
    ViewTransform m_findFrom; // the view when the find was asked; a change of it cancels
};
