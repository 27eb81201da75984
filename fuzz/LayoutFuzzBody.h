#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The reader's fuzz checks for one input: every token through the coordinate reader against
// its exact reading; any bytes through the reader, whole, in each form of the neighbour reader
// (whole and in chunks), in pieces, in the parallel parse's chunks, compressed each way and as a
// file, which must agree in every field (bytes that begin as compressed data are read as such,
// as a file); a loaded model must keep its invariants, give the same figures counted every way
// and go through the drawing. Returns what failed, or an empty string. The fuzz target and the
// corpus replay test share it.
std::string CheckLayoutInput(const uint8_t* data, std::size_t size);
