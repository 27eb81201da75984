#pragma once

#include <functional>
#include <string>
#include <string_view>

class GraphModel;

// The model as text, for checks and scripts: "n m" on the first line, then one line per vertex
// "x y s0 s1 ... sk" with its own index s0 and its neighbours, every number in its shortest
// round-trip form (so two models give the same text exactly when they hold the same values).
// An empty model gives no text.

// Hands the text to `sink` in pieces of some 64 KiB; stops and returns false once the sink does.
bool WriteGraphText(const GraphModel& graph, const std::function<bool(std::string_view)>& sink);
// The whole text at once.
std::string GraphText(const GraphModel& graph);
