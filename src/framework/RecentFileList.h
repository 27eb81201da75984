#pragma once

#include <QString>
#include <QStringList>

class CommandUI;
class FrameWindow;
class QSettings;

// The most recently opened files, newest first, with their menu entries.
class RecentFileList final {
public:
    RecentFileList(int firstId, int size, const QString& section, int maxDisplayLength);

    int Count() const { return static_cast<int>(m_files.size()); }
    const QString& operator[](int index) const { return m_files.at(index); }
    const QStringList& Files() const { return m_files; }

    // Puts the full path of the file at the top; an entry for the same file moves up.
    void Add(const QString& path);
    // Whether two full paths name the same file. Letter case counts: Linux file names keep it,
    // and two names that differ only in case are two files.
    static bool SamePath(const QString& a, const QString& b);
    void Remove(int index);

    // The name a menu shows: the file name alone when the file lies in currentDir, else the
    // path shortened to the display length, keeping its start and the file name.
    QString GetDisplayName(int index, const QString& currentDir) const;
    static QString AbbreviatePath(const QString& path, int maxLength);

    // Puts one menu item per entry ("&1 name"...) in place of the placeholder item that ui
    // stands for; the placeholder stays, greyed, while the list is empty.
    void UpdateMenu(CommandUI& ui, FrameWindow& frame);

    void ReadList(QSettings& settings);
    // Clears the section, then writes every entry as File1, File2...: as text, or as the
    // name's bytes when they are no UTF-8.
    void WriteList(QSettings& settings) const;

private:
    int m_nFirstId = 0;
    int m_nSize = 0;
    QString m_strSection;
    int m_nMaxDisplayLength = 0;
    QStringList m_files;
    QString m_strPlaceholder;
};
