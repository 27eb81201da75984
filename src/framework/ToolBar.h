#pragma once

#include <QImage>
#include <QMargins>
#include <QToolBar>

#include <span>

#include "framework/ResourceTypes.h"

class FrameWindow;
class QSizeGrip;
class QToolButton;

// A dockable toolbar whose buttons are the frame's command actions, with pictures cut from
// one strip of equal images.
class ToolBar final : public QToolBar {
    Q_OBJECT
public:
    ToolBar();

    // Puts the bar into the frame with the window id; flat buttons, a gripper and tooltips.
    bool CreateEx(FrameWindow* pParent, int id);
    // One button per entry (separators for id 0), each taking the next image of the strip.
    bool LoadToolBar(std::span<const ToolbarEntry> buttons, const QImage& strip, QSize buttonImage);
    void EnableDocking(Qt::ToolBarAreas areas) { setAllowedAreas(areas); }

    int WindowId() const { return m_nID; }

    // Tests paint the bar as Qt's own toolbar does, to compare the tiled paint against it.
    static void SetTiledPaint(bool on);
    // The command under each button, in order (0 for separators).
    const std::vector<int>& ButtonIds() const { return m_ids; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Docked, the bar's background in tiles: Qt's raster engine hands a blend of many runs,
    // as the style's see-through lines along a wide bar or its fill down an upright one, to
    // Qt's thread pool and waits for it, which on a busy machine holds up the UI thread at
    // every resize. A tile's blends are small enough to stay on this thread; same pixels.
    void paintEvent(QPaintEvent* event) override;

private:
    // Qt's floating toolbars have no title bar; this button is their close box.
    void OnFloatingChanged(bool floating);
    void PlaceCloseButton();
    // Floating, the buttons wrap into rows (columns when upright) for the size the user gave;
    // the other side of the window follows the rows.
    void FitToRows();

    QToolButton* m_pCloseButton = nullptr;
    QSizeGrip* m_pSizeGrip = nullptr; // the floating window's resize corner
    bool m_bFitting = false;
    QMargins m_baseMargins; // the layout's margins before any room for the close box
    bool m_bBaseMarginsKnown = false;
    FrameWindow* m_pFrame = nullptr;
    int m_nID = 0;
    std::vector<int> m_ids;
};
