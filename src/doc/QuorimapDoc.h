#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <thread>

#include "core/GraphModel.h"
#include "framework/Document.h"

// The file named on the command line, exactly as it stood there; empty without one. The
// application sets it once, before the document is constructed.
extern QString g_strStartupFile;
// Whether the start prints that file without showing a window (/p, /pt). Set with it.
extern bool g_bStartupPrint;

class FileFollower;

// The one document: it holds the graph and reads it in exactly one place, LoadGraph. Save and
// Save As have no handler, so they stay greyed: the program writes no graph file.
class CQuorimapDoc final : public Document {
public:
    // UpdateAllViews hints: a graph of its own (the view shows it fitted), or the same file
    // read again (the view keeps its zoom and pan).
    enum UpdateHint { kHintNewGraph = 0, kHintReloaded = 1 };

    // Reads g_strStartupFile when its last seven characters are ".layout" in any case.
    CQuorimapDoc();
    // Begins, on a thread of its own, the read that the constructor will make of the start-up
    // file `path` (of a print start when `print`), when it is a regular file; the constructor
    // then takes that read's result. Called before the window system starts.
    static void ReadStartupFileAhead(const QString& path, bool print);
    ~CQuorimapDoc() override;

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    // Also follows the new file on disk while automatic reload is on.
    void SetPathName(const QString& path, bool addToMRU = true) override;
    // File > New empties the document, so an untitled document shows no graph.
    void DeleteContents() override;

    // File > Open: the dialog, the read, the path name, title and recent-file list, a repaint.
    void OnFileOpen();
    // File > Reload: the document's file once more; greyed while the document has none.
    void OnFileReload();
    void OnUpdateFileReload(CommandUI& ui);
    // File > Automatic reload: a check mark kept in the settings; while it is on, the file is
    // read again whenever it has changed on disk and the writes have been quiet a while.
    void OnFileAutoReload();
    void OnUpdateFileAutoReload(CommandUI& ui);
    bool IsAutoReload() const;
    void SetAutoReload(bool on);
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;

    // Reads a graph file in place of the current graph. On an error the reader's message is
    // shown (the application holds it while the main window is on its way) and nothing
    // changes. A read
    // that follows the file reports its error in the status bar's message pane instead: a file
    // caught half-written is read again at its next change, and a box each time would flood.
    enum class ErrorReport { Box, MessagePane };
    // `startup`: the constructor's read of the start-up file, which may have begun ahead.
    bool LoadGraph(const QString& path, ErrorReport report = ErrorReport::Box,
                   bool startup = false);
    // Reads the document's file again: on success the views keep their zoom and pan, the
    // title and the recent-file list stay; on failure the old graph stays.
    bool Reload(ErrorReport report);

    // The graph as it now stands, never null (an empty model before the first load and after
    // File > New). A load publishes a fresh model in place of this one and never changes a
    // model once published, so a holder of the pointer may read it on any thread for as long
    // as it keeps the pointer.
    std::shared_ptr<const GraphModel> Graph() const { return m_pGraph; }

private:
    // How the start-up file is read: not at all, by the constructor (a regular file, or a
    // print start's stream), or once the window shows (a stream).
    enum class StartupReading { None, File, Stream, OnceShown };
    static StartupReading StartupReadingOf(const QString& path, bool print);
    void CancelViewDrawings();
    // Publishes `graph`; the old model, when nobody else holds it, is released on a thread
    // of its own.
    void SetGraph(std::shared_ptr<const GraphModel> graph);
    void ReportReadError(const QString& text, ErrorReport report);
    void FollowFile();

    std::shared_ptr<const GraphModel> m_pGraph;
    QString m_strPaneError; // the last error a followed read left in the message pane
    // The constructor has dealt with the start-up file by its name already; the framework's
    // open of that same file only names the document.
    bool m_bStartupOpenPending = false;
    bool m_bStartupStreamPending = false; // the start-up file is a stream, read once shown
    // Read from the settings on first use: the template and its application come later than
    // the constructor.
    mutable std::optional<bool> m_bAutoReload;
    std::unique_ptr<FileFollower> m_pFollower; // while automatic reload follows a file
    std::thread m_releaser;                    // the last old model on its way out
};
