#include "doc/StartupRead.h"

#include <system_error>
#include <thread>
#include <utility>

namespace {

struct Pending {
    QByteArray path;
    LayoutReadResult result;
    GraphModel model;
    std::thread reader; // joinable while a read is running or not yet taken

    // A process that ends before the document took the read still waits for it: the thread
    // writes into this.
    ~Pending() {
        if (reader.joinable())
            reader.join();
    }
};

Pending& ThePending() {
    static Pending pending;
    return pending;
}

} // namespace

void StartupRead::Begin(const QByteArray& path) {
    Pending& p = ThePending();
    if (p.reader.joinable())
        return;
    p.path = path;
    p.result = LayoutReadResult();
    try {
        p.reader = std::thread([&p] { p.result = ReadLayoutFile(p.path.constData(), p.model); });
    } catch (const std::system_error&) {
        // The document reads the file itself.
    }
}

bool StartupRead::Take(const QByteArray& path, LayoutReadResult& result, GraphModel& model) {
    Pending& p = ThePending();
    if (!p.reader.joinable())
        return false;
    p.reader.join();
    if (p.path != path) {
        p.model = GraphModel();
        return false;
    }
    result = std::move(p.result);
    model = std::move(p.model);
    return true;
}
