// libFuzzer target: the parallel image drawing against the serial one on every layout that
// reads (DrawFuzzBody); a difference aborts with the pixels.
#include <QByteArray>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DrawFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Labels need fonts, fonts a GUI application, and that no display. Qt gets arguments of
    // its own: the fuzzer's are not for it to take apart.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the fuzzer leaves through exit(), from inside a run.
    static int argc = 1;
    static char name[] = "draw_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What an input draws, before it is drawn: a sanitizer's report stops the program.
    static const bool verbose = !qEnvironmentVariableIsEmpty("QUORIMAP_FUZZ_VERBOSE");
    if (verbose)
        std::fprintf(stderr, "draw: %s\n", DescribeDrawInput(data, size).c_str());
    const std::string failed = CheckDrawInput(data, size);
    if (!failed.empty()) {
        std::fprintf(stderr, "draw check failed: %s\n", failed.c_str());
        std::abort();
    }
    return 0;
}
