#include "core/TimingLog.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

bool TimingLogOn() {
    // The number 1 in any base a C literal may write it in, with spaces around it allowed.
    const char* setting = std::getenv("QUORIMAP_LOG_FIRST_PAINT");
    if (setting == nullptr)
        return false;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 0);
    while (end != setting && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return end != setting && *end == '\0' && value == 1;
}

void LogMoment(const char* event) {
    if (!TimingLogOn())
        return;
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "quorimap: %s at %lld us\n", event, static_cast<long long>(us));
}
