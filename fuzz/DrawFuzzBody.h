#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The drawing's fuzz check for one input: a layout that reads is drawn into a small white
// image on one thread and by the parallel image path, with the image's size, the display
// options, the label font, the thread count, the position table and sometimes a zoomed view all
// taken from a hash of the input's bytes and `salt`; the two images must agree pixel for pixel.
// Returns what differed, or an empty string. Needs a QGuiApplication. The fuzz target and the
// corpus replay test share it.
std::string CheckDrawInput(const uint8_t* data, std::size_t size, uint64_t salt = 0);
// The size, options, font, thread count and view that CheckDrawInput takes for the input, as
// text; empty when the input does not read. For reproducing what a fuzz run found.
std::string DescribeDrawInput(const uint8_t* data, std::size_t size, uint64_t salt = 0);
