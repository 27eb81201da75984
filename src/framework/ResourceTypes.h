#pragma once

#include <QKeyCombination>

#include <span>

// Plain tables that describe a window's menu, keys, toolbar and strings. The program's data
// lives in src/res; the framework builds widgets and actions from it.

enum class MenuKind {
    Popup,    // opens a drop-down or submenu up to the matching EndPopup
    EndPopup, //
    Item,     // a command
    Separator,
};

struct MenuEntry {
    MenuKind kind = MenuKind::Item;
    const char* text = nullptr; // UTF-8; "\t" starts the key column, "&" marks the access key
    int id = 0;
    bool grayed = false; // disabled as built (a placeholder)
};

struct AccelEntry {
    QKeyCombination key;
    int id = 0;
};

// One toolbar entry; id 0 is a separator. Buttons take the strip's images in order.
struct ToolbarEntry {
    int id = 0;
};

// A string, or the same string for every id of firstId..lastId. Command strings hold the
// status-bar prompt, then after a newline the tooltip.
struct StringEntry {
    int id = 0;
    const char* text = nullptr; // UTF-8
    int lastId = 0;             // 0: just id
};

struct ResourceTables {
    std::span<const MenuEntry> menu;
    std::span<const AccelEntry> accelerators;
    std::span<const ToolbarEntry> toolbar;
    std::span<const StringEntry> strings;
    std::span<const int> indicators; // status-bar panes; 0 is the message pane
};
