/*
 * Builds the one document, its frame and the view, and reuses them for each later New or open.
 * OpenDocumentFile drives it all: it gets the document, then the frame, then fills the document,
 * and last lets InitialUpdateFrame refresh and show the window. SetApp must come first, as opening
 * uses the application unchecked.
 */
#include "framework/DocTemplate.h"

#include "framework/Application.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/StandardIds.h"
#include "framework/View.h"

DocTemplate::DocTemplate(int resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                         ViewFactory newView)
    : m_nIDResource(resourceId), m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)), m_newView(std::move(newView)) {}

DocTemplate::~DocTemplate() {
    CloseAll();
}

void DocTemplate::CloseAll() {
    // The application holds a plain pointer to the frame, which would dangle once the frame is
    // destroyed below.
    if (m_pApp && m_pFrame && m_pApp->m_pMainWnd == m_pFrame.get()) {
        m_pApp->m_pMainWnd = nullptr;
        m_pApp->DropHeldMessages(); // they waited for this window
    }
    m_pFrame.reset();
    m_pOnlyDoc.reset();
}

QString DocTemplate::GetDocString(DocStringIndex index) const {
    if (!m_pApp)
        return {};
    // With the string "A\nB\nC", docName (1) gives "B"; a field past the end gives an empty
    // string.
    return m_pApp->Strings().Load(m_nIDResource).section(QLatin1Char('\n'), index, index);
}

void DocTemplate::SetDefaultTitle(Document& doc) const {
    QString title = GetDocString(docName);
    if (title.isEmpty() && m_pApp)
        title = m_pApp->Strings().Load(ids::FW_IDS_UNTITLED);
    doc.SetTitle(title);
}

bool DocTemplate::CreateFrame() {
    m_pFrame = m_newFrame();
    // LoadFrame passes this to FrameWindow::OnCreate, which makes the view and adds it to the
    // document.
    CreateContext context{m_pOnlyDoc.get(), m_newView};
    if (!m_pFrame->LoadFrame(m_nIDResource, *m_pApp, context)) {
        m_pFrame.reset();
        return false;
    }
    if (!m_pApp->m_pMainWnd)
        m_pApp->m_pMainWnd = m_pFrame.get();
    return true;
}

Document* DocTemplate::OpenDocumentFile(const QString& path, bool makeVisible) {
    // After a failed load only a document made in this call is torn down; a reused one stays with
    // its frame.
    bool created = false;
    if (!m_pFrame)
        m_pApp->HoldMessages(); // until the frame exists, whatever goes wrong waits for it
    if (!m_pOnlyDoc) {
        s_pConstructing = this;
        m_pOnlyDoc = m_newDocument();
        s_pConstructing = nullptr;
        m_pOnlyDoc->SetDocTemplate(this);
        created = true;
    } else if (!m_pOnlyDoc->SaveModified()) {
        return nullptr;
    }

    if (!m_pFrame && !CreateFrame()) {
        m_pApp->DropHeldMessages(); // the failure below says it all
        m_pApp->DoMessageBox(m_pApp->Strings().Load(ids::AFX_IDP_FAILED_TO_CREATE_DOC));
        m_pOnlyDoc.reset();
        return nullptr;
    }

    if (path.isEmpty()) {
        SetDefaultTitle(*m_pOnlyDoc);
        if (!m_pOnlyDoc->OnNewDocument()) {
            if (created)
                CloseAll();
            return nullptr;
        }
    } else {
        if (!m_pOnlyDoc->OnOpenDocument(path)) {
            if (created)
                CloseAll();
            return nullptr;
        }
        // This changes the title and the recent-file list, so it waits until the load has
        // succeeded.
        m_pOnlyDoc->SetPathName(path);
    }
    InitialUpdateFrame(makeVisible);
    return m_pOnlyDoc.get();
}

void DocTemplate::InitialUpdateFrame(bool makeVisible) {
    m_pFrame->OnUpdateFrameTitle();
    // The view is told only now, when the document already has its contents.
    if (View* view = m_pFrame->GetActiveView())
        view->OnInitialUpdate();
    if (makeVisible && !m_pFrame->isVisible())
        m_pFrame->show();
    // The messages that waited for the main window are told over it once it shows.
    if (m_pFrame->isVisible() && m_pApp->m_pMainWnd == m_pFrame.get())
        m_pApp->ShowHeldMessages();
}
