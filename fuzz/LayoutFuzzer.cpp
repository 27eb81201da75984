// libFuzzer target: any bytes through the reader's checks (LayoutFuzzBody); a failed check
// aborts with its text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "LayoutFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failed = CheckLayoutInput(data, size);
    if (!failed.empty()) {
        std::fprintf(stderr, "check failed: %s\n", failed.c_str());
        std::abort();
    }
    return 0;
}
