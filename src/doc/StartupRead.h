#pragma once

#include <QByteArray>

#include "core/GraphModel.h"
#include "core/LayoutReader.h"

// The start-up file, read on a thread of its own from the first moments of the process, while
// the window system and the main window start: a large graph has mostly been read by the time
// the document asks for it. The read is the document's own, ReadLayoutFile, and its result is
// the document's to report: nothing of it shows here.
class StartupRead {
public:
    // Starts reading the regular file `path` (the system's bytes). Does nothing while another
    // read is waiting to be taken, or when no thread is to be had: the document then reads the
    // file itself.
    static void Begin(const QByteArray& path);
    // When a read of `path` began: waits for its end and hands over its result and model, and
    // true. A read of another file is waited for and dropped. A read is taken once.
    static bool Take(const QByteArray& path, LayoutReadResult& result, GraphModel& model);
};
