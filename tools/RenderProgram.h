#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "RenderOptions.h"
#include "raster/WhitePixels.h"

class AtomicFile;
class GraphModel;

// quorimap-render from its arguments to its exit status: the usage, the read, the dump and the
// trace, and the picture's file, written whole or not at all. How the picture itself is drawn
// is the subclass's: the program's own pixels, or Qt's painting for what needs it.
class RenderProgram {
public:
    virtual ~RenderProgram() = default;
    int Main(int argc, char** argv);

protected:
    // Before the graph of a picture is read.
    virtual void BeforeImage(const RenderOptions& /*options*/) {}
    // Draws the picture of `graph` under `control`'s view into `file`, which it opens before
    // its first write; an error text, or "" when drawn. Whether the open and the writes
    // succeeded is the file's to say. May throw std::bad_alloc.
    virtual std::string Paint(const GraphModel& graph, const RenderOptions& options,
                              const DrawControl& control, AtomicFile& file) = 0;

    // The arguments as the program was given them.
    char** Argv() const { return m_argv; }

    // The text for a picture that memory cannot be found for.
    static std::string NoMemoryForImage(const RenderOptions& options);

private:
    int Run(const RenderOptions& options);
    std::string WriteImage(GraphModel& graph, const RenderOptions& options,
                           const DrawControl& control, std::jthread& release);

    char** m_argv = nullptr;
};
