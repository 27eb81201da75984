#pragma once

#include <cstdint>

#include "framework/View.h"
#include "core/GraphDrawing.h"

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

    // The "显示" commands ID_DISPLAY_FIRST..ID_DISPLAY_LAST and their check marks.
    void OnDisplayOption(int id);
    void OnUpdateDisplayOption(CommandUI& ui);
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;

    int32_t m_nVertexColor = 1; // red
    int32_t m_nEdgeColor = 2;   // blue
    bool m_bShowLabels = false;
};
