#pragma once

#include <functional>
#include <string>
#include <string_view>

class GraphModel;

// The model as text, for checks and scripts: "n m" on the first line, then one line per vertex
// "x y s0 s1 ... sk" with its own index s0 and its neighbours, every number in its shortest
// round-trip form (so two models give the same text exactly when they hold the same values).
// An empty model gives no text.
//
// In the layout form the lines are "x y" and the neighbours' 1-based numbers instead: a
// .layout file that reads back to the very same model.
enum class GraphTextForm { Dump, Layout };

// Hands the text to `sink` in pieces of some 64 KiB; stops and returns false once the sink does.
bool WriteGraphText(const GraphModel& graph, const std::function<bool(std::string_view)>& sink,
                    GraphTextForm form = GraphTextForm::Dump);
// The whole text at once.
std::string GraphText(const GraphModel& graph);
