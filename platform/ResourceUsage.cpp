/*
 * Reads the process's memory use and converts it to bytes: the peak through getrusage, the current
 * resident set through /proc/self/statm; any failed read yields 0.
 */
#include "platform/ResourceUsage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace zentrova::platform {

uint64_t PeakResidentBytes() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
}

uint64_t CurrentResidentBytes() {
  // /proc/self/statm: total program size, then resident pages, ...
  std::ifstream statm("/proc/self/statm");
  uint64_t totalPages = 0;
  uint64_t residentPages = 0;
  if (!(statm >> totalPages >> residentPages)) return 0;
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  // statm counts pages, so 300 resident pages of 4096 bytes give 1228800.
  return residentPages * static_cast<uint64_t>(pageSize);
}

}  // namespace zentrova::platform
