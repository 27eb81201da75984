// The menu resource as data: every drop-down and submenu, and the menu bar itself, gives each
// access key to one item only, so that Alt and a letter always reach the item it names.
#include <QtTest>

#include <map>
#include <vector>

#include "res/Resources.h"

namespace {

// The access key of a menu text: the character after a lone "&" ("&&" shows an ampersand),
// upper-cased; a null character when the text has none.
QChar AccessKey(const char* text) {
    const QString s = QString::fromUtf8(text).section(QLatin1Char('\t'), 0, 0);
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != QLatin1Char('&'))
            continue;
        if (s[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return s[i + 1].toUpper();
    }
    return {};
}

struct Menu {
    QString path;        // "文件(&F)", "显示 > 顶点"; the menu bar is ""
    QStringList entries; // the texts of its items and submenus, in order
};

// Every menu of the table, the bar first, each with the texts of what it holds directly.
std::vector<Menu> Menus(std::span<const MenuEntry> table) {
    std::vector<Menu> menus{{QString(), {}}};
    std::vector<size_t> open{0};
    for (const MenuEntry& e : table) {
        switch (e.kind) {
        case MenuKind::Popup: {
            menus[open.back()].entries.append(QString::fromUtf8(e.text));
            const QString parent = menus[open.back()].path;
            const QString name = QString::fromUtf8(e.text);
            menus.push_back({parent.isEmpty() ? name : parent + QStringLiteral(" > ") + name, {}});
            open.push_back(menus.size() - 1);
            break;
        }
        case MenuKind::EndPopup:
            open.pop_back();
            break;
        case MenuKind::Item:
            menus[open.back()].entries.append(QString::fromUtf8(e.text));
            break;
        case MenuKind::Separator:
            break;
        }
    }
    return menus;
}

} // namespace

class MenuResourceTest final : public QObject {
    Q_OBJECT
private slots:
    void accessKeyOf_data();
    void accessKeyOf();
    void everyMenuIsSeen();
    void accessKeysAreUniqueInEachMenu_data();
    void accessKeysAreUniqueInEachMenu();
};

void MenuResourceTest::accessKeyOf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("letter") << "打开(&O)...\tCtrl+O"
                            << "O";
    QTest::newRow("lower case counts as upper") << "&open"
                                                << "O";
    QTest::newRow("none") << "最近文件"
                          << "";
    QTest::newRow("doubled ampersand is shown") << "A&&B"
                                                << "";
    QTest::newRow("after a doubled one") << "A&&B(&C)"
                                         << "C";
    QTest::newRow("key column ignored") << "标号\tAlt+&K"
                                        << "";
}

void MenuResourceTest::accessKeyOf() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    const QChar found = AccessKey(text.toUtf8().constData());
    QCOMPARE(found.isNull() ? QString() : QString(found), key);
}

void MenuResourceTest::everyMenuIsSeen() {
    // The walk reaches the bar, the drop-downs and the nested submenus.
    QStringList paths;
    for (const Menu& m : Menus(res::Tables().menu))
        paths.append(m.path);
    QVERIFY(paths.contains(QString()));
    QVERIFY(paths.contains(QStringLiteral("文件(&F)")));
    QVERIFY(paths.contains(QStringLiteral("显示 > 顶点")));
    QVERIFY(paths.contains(QStringLiteral("显示 > 边")));
}

void MenuResourceTest::accessKeysAreUniqueInEachMenu_data() {
    QTest::addColumn<QStringList>("entries");
    for (const Menu& m : Menus(res::Tables().menu)) {
        const QString name = m.path.isEmpty() ? QStringLiteral("menu bar") : m.path;
        QTest::newRow(name.toUtf8().constData()) << m.entries;
    }
}

void MenuResourceTest::accessKeysAreUniqueInEachMenu() {
    QFETCH(QStringList, entries);
    std::map<char16_t, QString> owner;
    for (const QString& entry : entries) {
        const QChar key = AccessKey(entry.toUtf8().constData());
        if (key.isNull())
            continue;
        const auto [it, fresh] = owner.emplace(key.unicode(), entry);
        QVERIFY2(fresh, qPrintable(QStringLiteral("%1 and %2 share the access key %3")
                                       .arg(it->second, entry, QString(key))));
    }
}

QTEST_GUILESS_MAIN(MenuResourceTest)
#include "MenuResourceTest.moc"
