// Memory use of the running process, for benchmarks and limit checks.
#pragma once

#include <cstdint>

namespace zentrova::platform {

// Largest resident set the process has had so far, in bytes; 0 if unknown.
uint64_t PeakResidentBytes();
// Resident set right now, in bytes; 0 if unknown.
uint64_t CurrentResidentBytes();

}  // namespace zentrova::platform
