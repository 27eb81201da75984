#pragma once

#include <cstdint>

#include "core/GraphDrawingPlan.h"

// The positions of a drawing without a table, read like one. The parallel drawing reads
// positions from any of three tables: this, or the plan's table of SmallPoint or of Point.
struct PlacedOnTheFly {
    const drawing::DrawingPlan& plan;
    drawing::Point operator[](int64_t i) const { return plan.Place(i); }
};

// Asks for vertex k's position ahead of its use.
template <typename P> void Prefetch(const P* table, int64_t k) {
    __builtin_prefetch(table + k);
}
inline void Prefetch(const PlacedOnTheFly& table, int64_t k) {
    table.plan.PrefetchCoordinates(k);
}
