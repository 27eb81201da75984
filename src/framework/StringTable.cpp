/*
 * Searches the entries in table order, so the first match wins; the table is not copied and must
 * outlive this object.
 */
#include "framework/StringTable.h"

const StringEntry* StringTable::Find(int id) const {
    for (const StringEntry& e : m_entries) {
        // An entry with id 100 and lastId 103 answers for 100 through 103.
        if (id == e.id || (e.lastId != 0 && id >= e.id && id <= e.lastId))
            return &e;
    }
    return nullptr;
}

bool StringTable::Has(int id) const {
    return Find(id) != nullptr;
}

QString StringTable::Load(int id) const {
    const StringEntry* e = Find(id);
    return e ? QString::fromUtf8(e->text) : QString();
}

QString StringTable::Prompt(int id) const {
    return Load(id).section(QLatin1Char('\n'), 0, 0);
}

QString StringTable::Tooltip(int id) const {
    const QString s = Load(id);
    const qsizetype nl = s.indexOf(QLatin1Char('\n'));
    return nl < 0 ? QString() : s.mid(nl + 1);
}
