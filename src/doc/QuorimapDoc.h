#pragma once

#include <QString>

#include <memory>

#include "core/GraphModel.h"
#include "framework/Document.h"

// The file named on the command line, exactly as it stood there; empty without one. The
// application sets it once, before the document is constructed.
extern QString g_strStartupFile;

// The one document: it holds the graph and reads it in exactly one place, LoadGraph. Save and
// Save As have no handler, so they stay greyed: the program writes no graph file.
class CQuorimapDoc final : public Document {
public:
    // Reads g_strStartupFile when its last seven characters are ".layout" in any case.
    CQuorimapDoc();
    ~CQuorimapDoc() override;

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    // File > New empties the document, so an untitled document shows no graph.
    void DeleteContents() override;

    // File > Open: the dialog, the read, the path name, title and recent-file list, a repaint.
    void OnFileOpen();
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;

    // Reads a graph file in place of the current graph. On an error the reader's message is
    // shown (or kept for the main window while there is none) and nothing changes.
    bool LoadGraph(const QString& path);

    // The graph as it now stands, never null (an empty model before the first load and after
    // File > New). A load publishes a fresh model in place of this one and never changes a
    // model once published, so a holder of the pointer may read it on any thread for as long
    // as it keeps the pointer.
    std::shared_ptr<const GraphModel> Graph() const { return m_pGraph; }
    // Shows the message of a start-up read that failed before the main window existed.
    void ReportPendingError();
    QString TakePendingError() override;

private:
    void ReportReadError(const QString& text);

    std::shared_ptr<const GraphModel> m_pGraph;
    QString m_strPendingError;
    // The constructor has dealt with the start-up file by its name already; the framework's
    // open of that same file only names the document.
    bool m_bStartupOpenPending = false;
};
