#pragma once

#include <atomic>

#include "core/ViewTransform.h"

enum class DrawStatus {
    Done,
    Cancelled,   // the cancel flag was raised; what was drawn is incomplete
    OutOfMemory, // a table the drawing needs could not be had; nothing more was drawn
};

// How one drawing runs: its view and a flag that another thread raises to stop it early.
struct DrawControl {
    ViewTransform view;
    const std::atomic<bool>* cancel = nullptr;
    bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};
