// Asking the drawing: the vertex under the pointer, the selection and its highlight, and a find
// by number, all from a spatial index of the graph built in the background.
#include "view/QuorimapView.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "core/CoordinateText.h"
#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/Incidence.h"
#include "core/VertexIndex.h"
#include "core/VertexPick.h"
#include "core/WorkerPool.h"
#include "doc/QuorimapDoc.h"
#include "draw/VertexHighlight.h"
#include "framework/FrameWindow.h"
#include "view/BackgroundTask.h"

namespace {

// How many incidences the view remembers: the selected vertex's and a few the pointer met.
constexpr std::size_t kKnownIncidences = 4;

// The distinct vertices other than v that a line joins to v: the in-range entries of its own
// list and `listers` (ascending, distinct, without v).
int64_t CountNeighbours(const GraphModel& graph, int32_t v, std::span<const int32_t> listers) {
    std::vector<int32_t> own;
    for (const int32_t k : graph.Neighbours(v)) {
        if (k >= 0 && k < graph.VertexCount() && k != v)
            own.push_back(k);
    }
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    std::vector<int32_t> both;
    std::set_intersection(own.begin(), own.end(), listers.begin(), listers.end(),
                          std::back_inserter(both));
    return static_cast<int64_t>(own.size() + listers.size() - both.size());
}

} // namespace

CQuorimapView::CQuorimapView()
    : m_pIndexTask(new BackgroundTask(this)), m_pIncidenceTask(new BackgroundTask(this)),
      m_pRestTimer(new QTimer(this)) {
    setMouseTracking(true); // the pointer's vertex is named without a button down
    m_pRestTimer->setSingleShot(true);
    m_pRestTimer->setInterval(kRestMs);
    connect(m_pRestTimer, &QTimer::timeout, this, &CQuorimapView::AskIncidence);
}

CQuorimapView::~CQuorimapView() {
    // Their threads end before what their results go to.
    delete m_pIndexTask;
    delete m_pIncidenceTask;
}

QString CQuorimapView::DescribeVertex(const GraphModel& graph, int32_t v,
                                      std::optional<int64_t> neighbours) {
    QString text = QStringLiteral("顶点 %1  (%2, %3)")
                       .arg(int64_t{v} + 1)
                       .arg(QString::fromStdString(layout_text::ShortestText(graph.X(v))),
                            QString::fromStdString(layout_text::ShortestText(graph.Y(v))));
    if (neighbours)
        text += QStringLiteral("  邻点 %1").arg(*neighbours);
    return text;
}

bool CQuorimapView::Inspecting() const {
    return m_pIndexTask->Busy() || m_pIncidenceTask->Busy() || m_pRestTimer->isActive() ||
           m_pendingFind.has_value();
}

void CQuorimapView::OnGraphReplaced(int hint) {
    const CQuorimapDoc* doc = GetDocument();
    std::shared_ptr<const GraphModel> graph = doc ? doc->Graph() : nullptr;
    if (graph == m_pInspected)
        return;
    m_pIndexTask->Cancel();
    m_pIncidenceTask->Cancel();
    std::shared_ptr<const VertexIndex> previousIndex = std::exchange(m_pIndex, nullptr);
    m_known.clear();
    m_nAsked = -1;
    m_nHovered = -1;
    m_pendingFind.reset();
    std::shared_ptr<const GraphModel> previous = std::exchange(m_pInspected, std::move(graph));
    // The same file read again keeps its selection while the vertex is still there.
    const int32_t n = m_pInspected && m_pInspected->IsLoaded() ? m_pInspected->VertexCount() : 0;
    if (hint != CQuorimapDoc::kHintReloaded || m_nSelected >= n)
        m_nSelected = -1;
    InvalidateOverlay();
    ShowRestingText();
    StartIndex(std::move(previous), std::move(previousIndex));
    emit GraphReplaced();
}

void CQuorimapView::StartIndex(std::shared_ptr<const GraphModel> previous,
                               std::shared_ptr<const VertexIndex> previousIndex) {
    // The old graph and its index go with it: when nobody else holds them any more, they are
    // released there, off the UI thread, as the document releases the models it drops.
    m_pIndexTask->Start(
        [this, graph = m_pInspected, previous = std::move(previous),
         previousIndex = std::move(previousIndex)](const std::atomic<bool>& cancel) mutable {
            previousIndex.reset();
            previous.reset();
            std::shared_ptr<const VertexIndex> index;
            if (graph && graph->IsLoaded())
                index = VertexIndex::Build(*graph, WorkerPool::Shared(), &cancel);
            return BackgroundTask::Delivery([this, index = std::move(index)] {
                if (!index)
                    return; // out of memory: nothing can be picked, the drawing goes on
                m_pIndex = index;
                InvalidateOverlay();
                AskIncidence();
                HoverUnderCursor();
                if (m_pendingFind)
                    ApplyFind();
            });
        });
}

int32_t CQuorimapView::PickAt(QPointF device) const {
    if (!m_pIndex || !m_pInspected)
        return -1;
    const QSize size = DeviceClientSize();
    return PickVertex(*m_pInspected, *m_pIndex, GetViewTransform(), size.width(), size.height(),
                      device.x(), device.y(), kPickRadius);
}

void CQuorimapView::HoverAt(std::optional<QPointF> device) {
    const int32_t v = device ? PickAt(*device) : -1;
    if (v == m_nHovered)
        return;
    m_nHovered = v;
    // Its neighbours are counted once the pointer rests on it: a pointer sweeping over a large
    // graph would start a pass over every list at each vertex it crosses.
    if (v >= 0)
        m_pRestTimer->start();
    else
        m_pRestTimer->stop();
    AskIncidence();
    ShowRestingText();
}

void CQuorimapView::HoverUnderCursor() {
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (underMouse() && contentsRect().contains(at))
        HoverAt(DevicePoint(at));
    else
        HoverAt(std::nullopt);
}

std::shared_ptr<const CQuorimapView::Incidence> CQuorimapView::Known(int32_t v) const {
    for (const auto& known : m_known) {
        if (known->vertex == v)
            return known;
    }
    return nullptr;
}

void CQuorimapView::ShowRestingText() {
    FrameWindow* frame = GetParentFrame();
    if (!frame)
        return;
    const int32_t v = m_nHovered >= 0 ? m_nHovered : m_nSelected;
    if (v < 0 || !m_pInspected) {
        frame->SetRestingMessage(QString());
        return;
    }
    const std::shared_ptr<const Incidence> known = Known(v);
    frame->SetRestingMessage(DescribeVertex(
        *m_pInspected, v, known ? std::optional<int64_t>(known->neighbours) : std::nullopt));
}

void CQuorimapView::AskIncidence() {
    if (!m_pIndex)
        return; // asked again once the index is there
    int32_t v = -1;
    if (m_nSelected >= 0 && !Known(m_nSelected))
        v = m_nSelected;
    else if (m_nHovered >= 0 && !Known(m_nHovered) && !m_pRestTimer->isActive())
        v = m_nHovered;
    if (v < 0) {
        if (m_nAsked >= 0 && m_nAsked != m_nSelected && m_nAsked != m_nHovered) {
            m_pIncidenceTask->Cancel(); // nobody waits for it any more
            m_nAsked = -1;
        }
        return;
    }
    if (v == m_nAsked && m_pIncidenceTask->Busy())
        return;
    m_nAsked = v;
    m_pIncidenceTask->Start([this, graph = m_pInspected, v](const std::atomic<bool>& cancel) {
        auto incidence = std::make_shared<Incidence>();
        incidence->vertex = v;
        if (std::optional<std::vector<int32_t>> listers =
                VerticesListing(*graph, v, WorkerPool::Shared(), &cancel)) {
            incidence->listers = std::move(*listers);
            incidence->neighbours = CountNeighbours(*graph, v, incidence->listers);
        } else {
            incidence.reset(); // cancelled, or out of memory
        }
        return BackgroundTask::Delivery([this, incidence = std::move(incidence)] {
            m_nAsked = -1;
            if (!incidence)
                return;
            m_known.push_back(incidence);
            if (m_known.size() > kKnownIncidences)
                m_known.erase(m_known.begin());
            if (incidence->vertex == m_nSelected)
                InvalidateOverlay();
            ShowRestingText();
            if (m_pendingFind == incidence->vertex)
                ApplyFind();
            AskIncidence();
        });
    });
}

void CQuorimapView::SelectVertex(int32_t v) {
    const int32_t n = m_pInspected && m_pInspected->IsLoaded() ? m_pInspected->VertexCount() : 0;
    if (v < 0 || v >= n)
        v = -1;
    if (v == m_nSelected)
        return;
    m_nSelected = v;
    AskIncidence();
    InvalidateOverlay();
    ShowRestingText();
}

OverlayJob CQuorimapView::MakeOverlayJob() {
    if (m_nSelected < 0 || !m_pIndex || !m_pInspected)
        return {};
    return [graph = m_pInspected, box = m_pIndex->Box(), v = m_nSelected,
            incidence = Known(m_nSelected)](QImage& image, const DrawControl& control) {
        // Until the vertices that list it are known, the lines of its own list.
        const std::span<const int32_t> listers =
            incidence ? std::span<const int32_t>(incidence->listers) : std::span<const int32_t>();
        return DrawVertexHighlight(*graph, box, v, listers, image, control);
    };
}

void CQuorimapView::FindVertex(int32_t v) {
    if (!m_pInspected || !m_pInspected->IsLoaded() || v < 0 || v >= m_pInspected->VertexCount())
        return;
    m_pendingFind = v;
    m_findFrom = GetViewTransform();
    SelectVertex(v);
    if (m_pIndex && Known(v))
        ApplyFind();
}

void CQuorimapView::ApplyFind() {
    const std::shared_ptr<const Incidence> incidence =
        m_pendingFind ? Known(*m_pendingFind) : nullptr;
    if (!m_pIndex || !incidence)
        return; // once both are there
    m_pendingFind.reset();
    const ViewTransform& now = GetViewTransform();
    if (now.scale != m_findFrom.scale || now.offsetX != m_findFrom.offsetX ||
        now.offsetY != m_findFrom.offsetY)
        return; // the user has moved the view meanwhile: theirs wins
    const int32_t v = incidence->vertex;
    const GraphModel& graph = *m_pInspected;
    const QSize size = DeviceClientSize();
    drawing::DrawingPlan fitted;
    fitted.Fit(graph, {size.width(), size.height()}, ViewTransform{}, m_pIndex->Box());
    const double x = fitted.RealX(v), y = fitted.RealY(v);
    // How far the neighbours reach from it, in pixels of the fitted view.
    double reachX = 0.0, reachY = 0.0;
    const auto reach = [&](int32_t k) {
        if (k < 0 || k >= graph.VertexCount() || k == v)
            return;
        reachX = std::max(reachX, std::fabs(fitted.RealX(k) - x));
        reachY = std::max(reachY, std::fabs(fitted.RealY(k) - y));
    };
    for (const int32_t k : graph.Neighbours(v))
        reach(k);
    for (const int32_t k : incidence->listers)
        reach(k);
    // Centred on the vertex, the neighbours within the middle half of the view.
    double scale = kFindCloseZoom;
    if (reachX > 0.0 || reachY > 0.0) {
        scale = kMaxZoom;
        if (reachX > 0.0)
            scale = std::min(scale, size.width() / (4.0 * reachX));
        if (reachY > 0.0)
            scale = std::min(scale, size.height() / (4.0 * reachY));
    }
    if (scale <= 1.0) {
        ApplyTransform({}); // the whole graph is needed: the fitted view, as it is
        return;
    }
    scale = std::min(scale, kMaxZoom);
    ApplyTransform({scale, size.width() / 2.0 - x * scale, size.height() / 2.0 - y * scale});
}
