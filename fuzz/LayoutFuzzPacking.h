#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/GraphModel.h"
#include "core/LayoutReader.h"
#include "core/LayoutSource.h"

// Bytes compressed by the libraries' own encoders, for the reader's compressed inputs in the
// fuzz checks and the tests: gzip, xz or zstd data of `text` (None gives `text` itself); empty
// when the encoder fails.
std::string PackLayout(LayoutSource::Compression kind, std::string_view text);

// `bytes` through ReadLayoutDescriptor, from a file in memory (a regular file to the reader),
// as ReadLayoutFile reads a file of the name `name`. CannotOpen when no such file can be made.
LayoutReadResult ReadLayoutBytes(std::string_view bytes, GraphModel& graph, const char* name);
