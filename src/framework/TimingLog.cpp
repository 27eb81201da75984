/*
 * Prints timestamped events to stderr, reading the environment switch afresh at every call.
 */
#include "framework/TimingLog.h"

#include <QtGlobal>

#include <chrono>
#include <cstdio>

bool TimingLogOn() {
    // Unset or non-numeric text reads as 0, so logging stays off.
    return qEnvironmentVariableIntValue("QUORIMAP_LOG_FIRST_PAINT") == 1;
}

void LogMoment(const char* event) {
    if (!TimingLogOn())
        return;
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "quorimap: %s at %lld us\n", event, static_cast<long long>(us));
}
