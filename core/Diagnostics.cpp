/*
 * Keeps a failure record per thread and forwards trace lines to one sink shared by all threads.
 * ReportFailure and ReportFailureAt fill the thread's record only while it is empty, so the first
 * report after ClearFailure wins. LastFailure returns a reference to that record, and ToString
 * renders it.
 */
#include "core/Diagnostics.h"

#include <string>

namespace zentrova {

namespace {
thread_local FailureDetail g_lastFailure;
TraceSink g_traceSink = nullptr;
void* g_traceContext = nullptr;
}  // namespace

// Example: format "BMP", what "bad header", offset 10 with hasOffset gives "BMP: bad header (at
// byte 10)"; an empty format drops the prefix.
std::string FailureDetail::ToString() const {
  std::string s;
  if (!format.empty()) {
    s += format;
    s += ": ";
  }
  s += what;
  if (hasOffset) {
    s += " (at byte ";
    s += std::to_string(offset);
    s += ")";
  }
  return s;
}

void ReportFailure(std::string_view format, std::string_view what) {
  // The record counts as empty while what is empty, so a report with an empty what leaves it open
  // to the next report.
  if (!g_lastFailure.empty()) return;
  g_lastFailure.format = format;
  g_lastFailure.what = what;
  g_lastFailure.offset = 0;
  g_lastFailure.hasOffset = false;
}

void ReportFailureAt(std::string_view format, uint64_t offset, std::string_view what) {
  if (!g_lastFailure.empty()) return;
  g_lastFailure.format = format;
  g_lastFailure.what = what;
  g_lastFailure.offset = offset;
  g_lastFailure.hasOffset = true;
}

void ClearFailure() { g_lastFailure = FailureDetail{}; }

const FailureDetail& LastFailure() { return g_lastFailure; }

void SetTraceSink(TraceSink sink, void* context) {
  g_traceSink = sink;
  g_traceContext = context;
}

bool TraceEnabled() { return g_traceSink != nullptr; }

void TraceLine(std::string_view line) {
  if (g_traceSink) g_traceSink(g_traceContext, line);
}

void TraceField(std::string_view format, uint64_t offset, std::string_view field, int64_t value) {
  if (!g_traceSink) return;
  // Goes through the string overload so both forms build the same line; the early return skips
  // to_string when no sink is set.
  TraceField(format, offset, field, std::to_string(value));
}

void TraceField(std::string_view format, uint64_t offset, std::string_view field, std::string_view value) {
  if (!g_traceSink) return;
  std::string line;
  line.reserve(format.size() + field.size() + value.size() + 24);
  line += format;
  line += " @";
  line += std::to_string(offset);
  line += ' ';
  line += field;
  line += " = ";
  line += value;
  g_traceSink(g_traceContext, line);
}

}  // namespace zentrova
