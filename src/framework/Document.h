#pragma once

#include <QString>

#include <vector>

#include "framework/CommandTarget.h"

class DocTemplate;
class QIODevice;
class View;

// A document: title, path name, modified flag and its views. The template creates it once and
// reuses it for New and every open.
class Document : public CommandTarget {
public:
    // Belongs to the template that constructs it (DocTemplate::Constructing) from the start.
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& title);
    const QString& GetPathName() const { return m_strPathName; }
    // Takes the full path, the file's name as title and, with addToMRU, puts the file at the
    // top of the recent-file list.
    virtual void SetPathName(const QString& path, bool addToMRU = true);

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // File > New on the reused document: empties it and forgets the path.
    virtual bool OnNewDocument();
    // The framework's open: opens the file for reading and hands it to Serialize. Reports
    // a file that cannot be opened and returns false; the caller names the document.
    virtual bool OnOpenDocument(const QString& path);
    virtual void DeleteContents() {}
    virtual void Serialize(QIODevice& file, bool storing);
    // Whether the document may close; nothing asks when it is unmodified.
    virtual bool SaveModified();
    void UpdateAllViews(View* pSender, int hint = 0);
    void AddView(View* pView);
    void RemoveView(View* pView);
    const std::vector<View*>& Views() const { return m_viewList; }

    DocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    void SetDocTemplate(DocTemplate* pTemplate) { m_pDocTemplate = pTemplate; }

protected:
    // A warning box captioned with the application name, over the main window.
    void ReportError(const QString& text) const;

private:
    void UpdateFrameTitles();

    QString m_strTitle;
    QString m_strPathName;
    bool m_bModified = false;
    std::vector<View*> m_viewList;
    DocTemplate* m_pDocTemplate = nullptr;
};
