#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QSocketNotifier;
class QTimer;

// Watches one path on disk and calls back once a burst of changes to the file it names has been
// quiet for kQuietMs, or at the latest kMaxWaitMs after the first change of a burst that goes on:
// writes in place, a change of mode or owner, a replacement by rename, a symbolic link on the
// way re-pointed, the folder removed and made again. What it watches follows what the path
// names now. A change seen while the callback runs, or while a Hold lasts, leads to one call
// after it. Names are the system's bytes, whatever they hold.
class FileFollower final : public QObject {
public:
    explicit FileFollower(std::function<void()> onQuietChange, QObject* parent = nullptr);
    ~FileFollower() override;

    // Starts watching path, from its state now; an empty path stops watching. The path being
    // watched already changes nothing.
    void Follow(const QString& path);
    // Watches the path afresh, from its state now, whatever the watches have come to.
    void Restart();
    const QString& Path() const { return m_strPath; }

    // While a hold lasts (the document reads a file), a quiet change is kept back, and it is
    // reported once the last hold has ended.
    class Hold final {
    public:
        explicit Hold(FileFollower* pFollower);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        QPointer<FileFollower> m_pFollower;
    };

    static constexpr int kQuietMs = 300;
    static constexpr int kMaxWaitMs = 1000;

private:
    // What tells one version of the file from another; reading the file changes none of it.
    struct Stamp {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, mtimeNs = 0;
        uint32_t mode = 0, owner = 0, group = 0; // whether it can be read
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const QString& path);
    QStringList PathsToWatch() const;

    void Unwatch();
    void OnReadable();
    void OnEvent();
    void OnQuiet();
    void Rearm();
    void Schedule();
    void Release();

    std::function<void()> m_onQuietChange;
    int m_nInotify = -1; // the system's change notification, while a path is followed
    QSocketNotifier* m_pNotifier = nullptr;
    std::vector<int> m_watches;
    QTimer* m_pQuiet = nullptr;
    QString m_strPath;
    Stamp m_stamp;
    QElapsedTimer m_sinceFirstChange; // invalid while no change waits to be reported
    int m_nHolds = 0;
    bool m_bPending = false; // a change came due during a hold
};
