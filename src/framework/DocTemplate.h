#pragma once

#include <QString>

#include <functional>
#include <memory>

class Application;
class Document;
class FrameWindow;
class View;

// The single-document template: creates the document, then the frame, then the view inside
// the frame, and reuses that one document for New and every later open.
class DocTemplate final {
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<std::unique_ptr<FrameWindow>()>;
    using ViewFactory = std::function<View*()>;

    // Fields of the template string, in order.
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    DocTemplate(int resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                ViewFactory newView);
    ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    template <class Doc, class Frame, class V>
    static std::unique_ptr<DocTemplate> Make(int resourceId) {
        return std::make_unique<DocTemplate>(
            resourceId, [] { return std::unique_ptr<Document>(new Doc); },
            [] { return std::unique_ptr<FrameWindow>(new Frame); }, [] { return new V; });
    }

    // An empty path makes the document untitled (New); otherwise the file is opened as the
    // document's file. Null on failure, after the user was told why.
    Document* OpenDocumentFile(const QString& path, bool makeVisible = true);

    QString GetDocString(DocStringIndex index) const;
    void SetDefaultTitle(Document& doc) const;

    Document* GetDocument() const { return m_pOnlyDoc.get(); }
    FrameWindow* GetFrame() const { return m_pFrame.get(); }
    // Destroys the frame (and so the view), then the document.
    void CloseAll();

    Application* App() const { return m_pApp; }
    void SetApp(Application* pApp) { m_pApp = pApp; }
    // The template whose document is being constructed, so that the document's constructor
    // can reach its application; null at any other time.
    static DocTemplate* Constructing() { return s_pConstructing; }

private:
    bool CreateFrame();
    void InitialUpdateFrame(bool makeVisible);

    int m_nIDResource = 0;
    DocumentFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::unique_ptr<Document> m_pOnlyDoc;
    std::unique_ptr<FrameWindow> m_pFrame;
    Application* m_pApp = nullptr;
    static inline DocTemplate* s_pConstructing = nullptr;
};
