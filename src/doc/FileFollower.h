#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QFileSystemWatcher;
class QTimer;

// Watches one file on disk and calls back once a burst of changes to it has been quiet for
// kQuietMs: writes in place, and a replacement by rename, after which it watches the new file.
// The file's folder is watched as well, since a file replaced by a rename drops its own watch.
// Changes seen while the callback runs (a read lets the event loop turn) lead to one more call
// after it.
class FileFollower final : public QObject {
public:
    explicit FileFollower(std::function<void()> onQuietChange, QObject* parent = nullptr);
    ~FileFollower() override;

    // Starts watching path, from its state now; an empty path stops watching.
    void Follow(const QString& path);
    void Stop() { Follow(QString()); }
    const QString& Path() const { return m_strPath; }
    bool IsFollowing() const { return !m_strPath.isEmpty(); }

    static constexpr int kQuietMs = 300;

private:
    // What tells one version of the file from another; reading the file changes none of it.
    struct Stamp {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const QString& path);

    void OnEvent();
    void OnQuiet();
    void Rearm();

    std::function<void()> m_onQuietChange;
    QFileSystemWatcher* m_pWatcher = nullptr;
    QTimer* m_pQuiet = nullptr;
    QString m_strPath;
    Stamp m_stamp;
    bool m_bInCallback = false;
    bool m_bChangedDuringCallback = false;
};
