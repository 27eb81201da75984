#pragma once

// With QUORIMAP_LOG_FIRST_PAINT=1 (for bench/first-paint.sh and bench/ui-responsiveness.sh),
// moments of the window's work go to stderr as "quorimap: EVENT at US us", in wall-clock
// microseconds. Off by default.
bool TimingLogOn();
void LogMoment(const char* event);
