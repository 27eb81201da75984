/*
 * Turns the document's graph and three display options into drawings, and routes the view's
 * commands to their handlers. A display command changes an option and invalidates the view; the
 * next drawing then takes the options anew through Options(). OnDraw draws at once on a given
 * surface, while MakePaintJob packs the same inputs into a job that can run later.
 */
#include "view/QuorimapView.h"

#include "doc/QuorimapDoc.h"
#include "draw/GraphImage.h"
#include "framework/CommandUI.h"
#include "res/ResourceIds.h"

namespace {
using Map = CommandEntry<CQuorimapView>;
// Zoom out and fit have the adjacent numbers 32783 and 32784, so one update range covers just
// these two; renumbering either would break that.
const Map kCommands[] = {
    Map::CommandRange(res::ID_DISPLAY_FIRST, res::ID_DISPLAY_LAST, &CQuorimapView::OnDisplayOption),
    Map::UpdateUIRange(res::ID_DISPLAY_FIRST, res::ID_DISPLAY_LAST,
                       &CQuorimapView::OnUpdateDisplayOption),
    Map::Command(res::ID_VIEW_ZOOM_IN, &CQuorimapView::OnZoomIn),
    Map::UpdateUI(res::ID_VIEW_ZOOM_IN, &CQuorimapView::OnUpdateZoomIn),
    Map::Command(res::ID_VIEW_ZOOM_OUT, &CQuorimapView::OnZoomOut),
    Map::Command(res::ID_VIEW_ZOOM_FIT, &CQuorimapView::OnZoomFit),
    Map::UpdateUIRange(res::ID_VIEW_ZOOM_OUT, res::ID_VIEW_ZOOM_FIT,
                       &CQuorimapView::OnUpdateZoomOutOrFit),
    Map::Command(res::ID_FILE_EXPORT_VIEW, &CQuorimapView::OnFileExportView),
    Map::UpdateUI(res::ID_FILE_EXPORT_VIEW, &CQuorimapView::OnUpdateFileExportView),
    Map::Command(res::ID_FILE_PRINT, &View::OnFilePrint),
    Map::Command(res::ID_FILE_PRINT_DIRECT, &View::OnFilePrintDirect),
    Map::Command(res::ID_FILE_PRINT_PREVIEW, &View::OnFilePrintPreview),
};
} // namespace

// The cast is unchecked: the view must be attached to a CQuorimapDoc. Null stays null, and callers
// test for it.
CQuorimapDoc* CQuorimapView::GetDocument() const {
    return static_cast<CQuorimapDoc*>(View::GetDocument());
}

void CQuorimapView::OnDraw(DrawSurface& surface) {
    if (const CQuorimapDoc* doc = GetDocument())
        DrawGraph(*doc->Graph(), Options(), surface);
}

// Without a document the job leaves the image untouched and reports Done. Otherwise it captures
// copies and never this view, so later option changes cannot reach it.
PaintJob CQuorimapView::MakePaintJob(const PaintTarget& target) {
    const CQuorimapDoc* doc = GetDocument();
    if (!doc)
        return [](QImage&, const DrawControl&) { return DrawStatus::Done; };
    // The job holds the model: the document publishes a new one rather than change this one.
    return [graph = doc->Graph(), options = Options(),
            font = target.font](QImage& image, const DrawControl& control) {
        return DrawGraphImage(*graph, options, image, font, control);
    };
}

bool CQuorimapView::DrawsNothing() const {
    // An empty model draws nothing at all, whatever the options, the zoom or the size.
    const CQuorimapDoc* doc = GetDocument();
    // With a document, Graph() must not be null, since it is dereferenced here. Export relies on
    // this answer too.
    return !doc || !doc->Graph()->IsLoaded();
}

// Colours are stored as 0 black, 1 red, 2 blue, and OnUpdateDisplayOption must compare against the
// same numbers.
void CQuorimapView::OnDisplayOption(int id) {
    switch (id) {
    case res::ID_VERTEX_BLACK:
        m_nVertexColor = 0;
        break;
    case res::ID_VERTEX_RED:
        m_nVertexColor = 1;
        break;
    case res::ID_VERTEX_BLUE:
        m_nVertexColor = 2;
        break;
    case res::ID_EDGE_BLACK:
        m_nEdgeColor = 0;
        break;
    case res::ID_EDGE_RED:
        m_nEdgeColor = 1;
        break;
    case res::ID_EDGE_BLUE:
        m_nEdgeColor = 2;
        break;
    case res::ID_SHOW_LABELS:
        m_bShowLabels = !m_bShowLabels;
        break;
    default:
        break; // the unassigned number in the range belongs to no item
    }
    // Also reached for 32775, the unassigned number, which merely causes a redraw.
    Invalidate(true);
}

void CQuorimapView::OnUpdateDisplayOption(CommandUI& ui) {
    // Only check marks: every item of the range is enabled because the handler exists.
    switch (ui.GetID()) {
    case res::ID_VERTEX_BLACK:
        ui.SetCheck(m_nVertexColor == 0);
        break;
    case res::ID_VERTEX_RED:
        ui.SetCheck(m_nVertexColor == 1);
        break;
    case res::ID_VERTEX_BLUE:
        ui.SetCheck(m_nVertexColor == 2);
        break;
    case res::ID_EDGE_BLACK:
        ui.SetCheck(m_nEdgeColor == 0);
        break;
    case res::ID_EDGE_RED:
        ui.SetCheck(m_nEdgeColor == 1);
        break;
    case res::ID_EDGE_BLUE:
        ui.SetCheck(m_nEdgeColor == 2);
        break;
    case res::ID_SHOW_LABELS:
        ui.SetCheck(m_bShowLabels);
        break;
    default:
        break;
    }
}

// The base class is asked only when this view's own map does not handle the message.
bool CQuorimapView::OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) {
    return DispatchCommand(*this, kCommands, id, msg, pUI) || View::OnCmdMsg(id, msg, pUI);
}
