/*
 * Keeps a document's title, path, modified flag and views, and loads its file. Document and view
 * point to each other without owning, so AddView and RemoveView change both ends, and the
 * destructor clears the views' end. Errors are shown through the template's application; without
 * one they go untold.
 */
#include "framework/Document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "draw/FileName.h"
#include "framework/Application.h"
#include "framework/DocTemplate.h"
#include "framework/FrameWindow.h"
#include "framework/StandardIds.h"
#include "framework/View.h"

Document::Document() : m_pDocTemplate(DocTemplate::Constructing()) {}

Document::~Document() {
    for (View* v : m_viewList)
        v->m_pDocument = nullptr;
}

void Document::SetTitle(const QString& title) {
    m_strTitle = title;
    UpdateFrameTitles();
}

void Document::SetPathName(const QString& path, bool addToMRU) {
    // "b.txt" opened in "/a" is kept as "/a/b.txt" and titled "b.txt".
    m_strPathName = AbsoluteFileName(path);
    SetTitle(QFileInfo(m_strPathName).fileName());
    if (addToMRU && m_pDocTemplate && m_pDocTemplate->App())
        m_pDocTemplate->App()->AddToRecentFileList(m_strPathName);
}

bool Document::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnOpenDocument(const QString& path) {
    // Not blocking: a FIFO's open would otherwise wait for a writer with the window frozen.
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QFile file;
    // On success the QFile owns the descriptor and closes it when it goes out of scope.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // If only QFile refused, errno may be stale, so EIO stands in and picks the general
        // message.
        const int error = fd < 0 ? errno : EIO;
        if (fd >= 0)
            ::close(fd);
        if (m_pDocTemplate && m_pDocTemplate->App()) {
            const int id = error == ENOENT || error == ENOTDIR ? ids::AFX_IDP_FILE_NOT_FOUND
                           : error == ENAMETOOLONG             ? ids::FW_IDP_FILE_NAME_TOO_LONG
                                                               : ids::FW_IDP_FAILED_TO_OPEN_DOC;
            ReportError(m_pDocTemplate->App()->Strings().Load(id).arg(AbsoluteFileName(path)));
        }
        return false;
    }
    // The flag stays set if Serialize leaves by an exception; a normal return counts as a complete
    // load.
    SetModifiedFlag(true);
    Serialize(file, false);
    SetModifiedFlag(false);
    return true;
}

void Document::Serialize(QIODevice&, bool) {}

bool Document::SaveModified() {
    // Nobody is asked here: a modified document just refuses, which stops both closing the frame
    // and opening another file.
    return !m_bModified;
}

void Document::UpdateAllViews(View* pSender, int hint) {
    // OnUpdate must not add or remove views of this document, since that would invalidate the
    // loop's iterators. A null sender updates every view.
    for (View* v : m_viewList) {
        if (v != pSender)
            v->OnUpdate(pSender, hint);
    }
}

void Document::AddView(View* pView) {
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void Document::RemoveView(View* pView) {
    std::erase(m_viewList, pView);
    pView->m_pDocument = nullptr;
}

void Document::ReportError(const QString& text) const {
    if (m_pDocTemplate && m_pDocTemplate->App())
        m_pDocTemplate->App()->DoMessageBox(text, MessageIcon::Warning);
}

void Document::UpdateFrameTitles() {
    for (View* v : m_viewList) {
        if (FrameWindow* frame = v->GetParentFrame())
            frame->OnUpdateFrameTitle();
    }
}
