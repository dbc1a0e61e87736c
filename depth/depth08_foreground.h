// The foreground cache fed by the matting filters' renders, and the shared
// read-back it uses.
#pragma once

#include <cstddef>
#include <cstdint>

// A cached frame younger than this is kept (per matting filter).
constexpr double kDepth08ForegroundMinIntervalMs = 80.0;
// A store into a cache holding more entries than this empties it first.
constexpr size_t kDepth08ForegroundMaxEntries = 4;

// Read-backs the foreground capture has done (tests).
uint64_t depth08_foreground_readbacks();
