// quorimap-render: draws a .layout file the way the viewer does, without a window. A PNG
// without labels, nearly every run, is drawn by the program's own pixel path with no Qt in the
// process at all: loading Qt's libraries takes longer than reading and drawing a graph of a
// million vertices takes on a few cores. Everything else it hands over, command line and all,
// to quorimap-render-painter, which draws through Qt.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <climits>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "RenderOptions.h"
#include "RenderProgram.h"
#include "core/AtomicFile.h"
#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/GraphText.h"
#include "core/HugePageBuffer.h"
#include "core/SystemErrorText.h"
#include "core/WorkerPool.h"
#include "raster/GraphPixels.h"
#include "raster/PngWriter.h"

#ifndef QUORIMAP_PAINTER_FROM_BIN
#define QUORIMAP_PAINTER_FROM_BIN "../libexec/quorimap"
#endif

namespace {

constexpr char kPainter[] = "quorimap-render-painter";

// The painter beside this program (as it is built), else where it is installed relative to
// it. Found from the program's own file, never from the environment or the working folder;
// empty, with errno set, when that file cannot be known. One beside it is taken whatever it
// is, so that a painter that cannot run is reported for what is wrong with it.
std::string PainterPath() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return {};
    }
    const std::string path(self, std::size_t(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        errno = ENOENT;
        return {};
    }
    const std::string folder = path.substr(0, slash);
    const std::string beside = folder + "/" + kPainter;
    if (::access(beside.c_str(), F_OK) == 0) {
        return beside;
    }
    return folder + "/" QUORIMAP_PAINTER_FROM_BIN "/" + kPainter;
}

// Runs the painter on this very command line in this process's place; returns only to exit
// with a message when it cannot be started.
[[noreturn]] void HandOver(char** argv) {
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string painter = PainterPath();
    if (!painter.empty()) {
        ::execv(painter.c_str(), argv);
    }
    const int error = errno;
    std::fprintf(stderr, "quorimap-render: 无法启动 %s：%s\n",
                 painter.empty() ? kPainter : painter.c_str(), SystemErrorText(error).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

// Hands over after the read with the graph as it was read, written as a .layout text into a
// file in memory that the painter reads instead of the input: a pipe or a FIFO has nothing
// more to give, and a file may have been rewritten since. The text reads back to the very same
// model. That file lives in memory, so failing to write it is running short of memory.
[[noreturn]] void HandOverGraph(const GraphModel& graph, char** argv) {
    const int fd = ::memfd_create("quorimap-render-graph", 0); // the painter's to inherit
    const bool written = fd >= 0 &&
                         WriteGraphText(
                             graph, [fd](std::string_view piece) { return WriteAll(fd, piece); },
                             GraphTextForm::Layout) &&
                         ::lseek(fd, 0, SEEK_SET) == 0;
    if (!written) {
        throw std::bad_alloc();
    }
    static std::string descriptor;
    descriptor = "--read-from-fd=" + std::to_string(fd);
    std::vector<char*> args{argv[0], descriptor.data()};
    for (char** arg = argv + 1; *arg != nullptr; ++arg) {
        args.push_back(*arg);
    }
    args.push_back(nullptr);
    HandOver(args.data());
}

class PixelProgram final : public RenderProgram {
protected:
    void BeforeImage(const RenderOptions& options) override {
        if (options.format != RenderOptions::ImageFormat::Png || options.display.bShowLabels) {
            HandOver(Argv());
        }
    }

    // The picture is drawn and encoded before the file is opened, so that a hand-over for
    // QPainter's lines leaves no trace of this process in the target (a pipe's reader, say).
    std::string Paint(const GraphModel& graph, const RenderOptions& options,
                      const DrawControl& control, AtomicFile& file) override {
        const int32_t w = options.size.width;
        const int32_t h = options.size.height;
        const std::unique_ptr<HugePageBuffer> pixels = NewPixels(w, h);
        if (!pixels) {
            return NoMemoryForImage(options);
        }
        const PixelRows rows{reinterpret_cast<uint8_t*>(pixels->Data()), int64_t{w} * 4, w, h};
        FillWhite(rows);
        const int threads = WorkerThreadCount();
        drawing::DrawingPlan plan;
        std::vector<WideLine> wide;
        DrawStatus status =
            PreparePixelPlan(graph, options.size, control, threads, PositionTable::Auto, plan);
        if (status == DrawStatus::Done) {
            status = DrawPlanPixels(plan, options.display, rows, nullptr, control, threads, wide);
        }
        if (status == DrawStatus::OutOfMemory) {
            throw std::bad_alloc();
        }
        if (!wide.empty()) {
            HandOverGraph(graph, Argv()); // lines only QPainter draws
        }
        std::vector<uint8_t> png;
        const bool encoded = status == DrawStatus::Done && EncodePng(rows, threads, png);
        if (!file.Open()) {
            return {};
        }
        if (!encoded) {
            return "绘制失败";
        }
        file.Write(png.data(), png.size());
        return {};
    }
};

} // namespace

int main(int argc, char** argv) {
    PixelProgram program;
    return program.Main(argc, argv);
}
