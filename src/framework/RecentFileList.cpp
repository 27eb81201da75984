/*
 * Keeps a bounded list of file paths, newest first, and carries it between the settings and a
 * menu. ReadList replaces the list from the settings section, Add and Remove change it in memory,
 * and WriteList stores it again, so a change lasts only once WriteList has run. UpdateMenu turns
 * the entries into menu items, taking each label from GetDisplayName, which shortens by folders
 * first and by characters last. List indexes start at 0, while settings keys and menu numbers
 * start at 1.
 */
#include "framework/RecentFileList.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <algorithm>

#include "draw/FileName.h"
#include "framework/CommandUI.h"
#include "framework/FrameWindow.h"

RecentFileList::RecentFileList(int firstId, int size, const QString& section, int maxDisplayLength)
    : m_nFirstId(firstId), m_nSize(size), m_strSection(section),
      m_nMaxDisplayLength(maxDisplayLength) {}

// The path is made absolute before the search, so a relative and a full spelling of one file meet
// as the same entry. Adding B to A, B, C gives B, A, C.
void RecentFileList::Add(const QString& path) {
    const QString full = AbsoluteFileName(path);
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (SamePath(m_files[i], full)) {
            m_files.removeAt(i);
            break;
        }
    }
    m_files.prepend(full);
    // The oldest entries sit at the end, so they are the ones dropped.
    while (m_files.size() > m_nSize)
        m_files.removeLast();
}

bool RecentFileList::SamePath(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseSensitive) == 0;
}

// An index outside the list is ignored. After a removal the later entries move up by one, so
// indexes held by a caller no longer match.
void RecentFileList::Remove(int index) {
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}

// With "/home/work/docs/a.txt" (21 characters) and a limit of 20, "/work" is left out and the
// result is "/home/.../docs/a.txt"; a limit of 16 gives "/home/.../a.txt". The bare file name may
// still exceed the limit, which GetDisplayName handles through FitDisplayName.
QString RecentFileList::AbbreviatePath(const QString& path, int maxLength) {
    if (path.size() <= maxLength)
        return path;
    const QString name = QFileInfo(path).fileName();
    // Keep the first folder as the start ("/home"), then "/...", then as many of the last
    // folders as fit, and always the file name.
    const qsizetype startEnd = path.indexOf(QLatin1Char('/'), 1);
    const qsizetype nameStart = path.size() - name.size() - 1;
    // A relative path, or one with no folder between the first folder and the name, has no middle
    // to leave out.
    if (!path.startsWith(QLatin1Char('/')) || startEnd < 0 || startEnd >= nameStart)
        return name;
    const QString start = path.left(startEnd);
    const QLatin1String dots("/...");
    // This check also ends the loop below: at the slash before the file name the result is sure to
    // fit, so indexOf never runs out of slashes.
    if (start.size() + dots.size() + 1 + name.size() > maxLength)
        return name;
    qsizetype tail = startEnd;
    while (start.size() + dots.size() + (path.size() - tail) > maxLength)
        tail = path.indexOf(QLatin1Char('/'), tail + 1);
    return start + dots + path.mid(tail);
}

namespace {

// A name kept to maxLength characters whatever it holds: line breaks and other control
// characters become spaces, a byte that is no UTF-8 the replacement character, and a name
// still too long keeps its start and its end (the extension) around "...", never splitting a
// surrogate pair.
QString FitDisplayName(QString name, int maxLength) {
    // Each replacement is one unit for one unit, so the length and the indexes stay valid during
    // the loop.
    for (qsizetype i = 0; i < name.size(); ++i) {
        QChar& c = name[i];
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
        else if (c.isLowSurrogate() && (i == 0 || !name.at(i - 1).isHighSurrogate()))
            c = QChar::ReplacementCharacter;
        else if (c.isHighSurrogate() && (i + 1 == name.size() || !name.at(i + 1).isLowSurrogate()))
            c = QChar::ReplacementCharacter;
    }
    if (name.size() <= maxLength)
        return name;
    const QLatin1String dots("...");
    const qsizetype room = std::max<qsizetype>(maxLength - dots.size(), 0);
    // The start gets the odd character: a limit of 10 leaves room for 7, split 4 and 3, so
    // "abcdefghij.txt" becomes "abcd...txt".
    qsizetype head = (room + 1) / 2;
    qsizetype tail = room - head;
    if (head > 0 && name.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && name.at(name.size() - tail).isLowSurrogate())
        --tail;
    return (name.left(head) + dots + name.right(tail)).left(maxLength);
}

} // namespace

// The index must be within the list; it is not checked here.
QString RecentFileList::GetDisplayName(int index, const QString& currentDir) const {
    const QFileInfo info(m_files.at(index));
    // Only a file directly in currentDir shows its bare name; one in a subfolder shows its path.
    // The folders are compared as text, without resolving symbolic links.
    if (!info.fileName().isEmpty() &&
        info.absolutePath() == QFileInfo(currentDir).absoluteFilePath())
        return FitDisplayName(info.fileName(), m_nMaxDisplayLength);
    const QString shortened = AbbreviatePath(m_files.at(index), m_nMaxDisplayLength);
    // An entry without a file name ("///") still shows something of itself.
    return FitDisplayName(shortened.isEmpty() ? m_files.at(index) : shortened, m_nMaxDisplayLength);
}

void RecentFileList::UpdateMenu(CommandUI& ui, FrameWindow& frame) {
    QMenu* menu = ui.Menu();
    QAction* placeholder = ui.Action();
    if (!menu || !placeholder) {
        ui.Enable(!m_files.isEmpty());
        return;
    }
    // Saved before the first entry overwrites the placeholder's text, so that it can be put back
    // when the list becomes empty.
    if (m_strPlaceholder.isEmpty())
        m_strPlaceholder = placeholder->text();

    const QString currentDir = QDir::currentPath();
    QAction* previous = nullptr;
    for (int i = 0; i < m_nSize; ++i) {
        QAction* item = i == 0 ? placeholder : frame.GetAction(m_nFirstId + i);
        // Items past the end of the list are hidden, except the first, which is the placeholder
        // and must stay visible.
        if (i >= m_files.size()) {
            if (i > 0)
                item->setVisible(false);
            continue;
        }
        // An item new to the menu goes right after the one before it, which keeps list order; a
        // null position appends it at the end.
        if (previous && !menu->actions().contains(item)) {
            const QList<QAction*> actions = menu->actions();
            const qsizetype at = actions.indexOf(previous) + 1;
            menu->insertAction(at < actions.size() ? actions[at] : nullptr, item);
        }
        QString name = GetDisplayName(i, currentDir);
        // Qt reads a single "&" as the access key mark, so "R&D.txt" must become "R&&D.txt" to
        // show as written.
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The name is filled in last, so a "%1" inside it is not taken for a place marker.
        item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        item->setVisible(true);
        item->setEnabled(true);
        previous = item;
    }
    if (m_files.isEmpty()) {
        placeholder->setText(m_strPlaceholder);
        ui.Enable(false);
    } else {
        ui.Enable(true);
    }
}

void RecentFileList::ReadList(QSettings& settings) {
    m_files.clear();
    settings.beginGroup(m_strSection);
    // A missing or empty key is skipped and the entries after it close the gap.
    for (int i = 1; i <= m_nSize; ++i) {
        const QVariant value = settings.value(QStringLiteral("File%1").arg(i));
        const QString path = value.typeId() == QMetaType::QByteArray
                                 ? DecodeFileName(value.toByteArray())
                                 : value.toString();
        if (!path.isEmpty())
            m_files.append(path);
    }
    settings.endGroup();
}

void RecentFileList::WriteList(QSettings& settings) const {
    // Without this, keys of a longer earlier list would remain: saving three entries over five
    // would leave File4 and File5.
    settings.remove(m_strSection);
    settings.beginGroup(m_strSection);
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        // A name that is text is stored as text; one whose bytes are no UTF-8, which text in
        // the settings file would turn into U+FFFD, as those bytes.
        const QString& name = m_files[i];
        const QByteArray bytes = EncodeFileName(name);
        const QString key = QStringLiteral("File%1").arg(i + 1);
        if (QString::fromUtf8(bytes) == name)
            settings.setValue(key, name);
        else
            settings.setValue(key, bytes);
    }
    settings.endGroup();
}
