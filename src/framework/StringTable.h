#pragma once

#include <QString>

#include <span>

#include "framework/ResourceTypes.h"

// The string resources of a program, looked up by id.
class StringTable final {
public:
    explicit StringTable(std::span<const StringEntry> entries) : m_entries(entries) {}

    bool Has(int id) const;
    // The whole string; empty when there is none.
    QString Load(int id) const;
    // Of a command string: the status-bar prompt (before the newline) and the tooltip (after).
    QString Prompt(int id) const;
    QString Tooltip(int id) const;

private:
    const StringEntry* Find(int id) const;

    std::span<const StringEntry> m_entries;
};
