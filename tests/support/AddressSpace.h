#pragma once

#include <cstddef>
#include <cstdio>

// The address space this process takes now, in bytes, from /proc/self/status; 0 when unknown.
// The tests that run out of memory on purpose set their limits from it.
inline std::size_t AddressSpaceBytes() {
    std::FILE* const status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    std::size_t kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmSize: %zu kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib * 1024;
}
