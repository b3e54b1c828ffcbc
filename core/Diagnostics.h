// Failure details and the field trace.
//
// The picture model's errorCode is what the user sees; underneath, the code
// that found the fault records what was wrong, in which format and at which
// byte offset. The record is per thread (a picture source is used by one
// thread at a time), cleared before an operation and read after it fails.
//
// The field trace prints every header field a parser reads when a sink is
// installed (the CLI's --trace); without a sink a trace call costs one test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentrova {

struct FailureDetail {
  std::string format;   // reader or decoder that failed, e.g. "BMP", "ZIP"
  std::string what;     // what was wrong, in plain English
  uint64_t offset = 0;  // byte offset in the data where it was found
  bool hasOffset = false;

  bool empty() const { return what.empty(); }
  // "BMP: pixel offset beyond end of data (at byte 10)"
  std::string ToString() const;
};

// Records a failure for the current thread. The first failure recorded after
// ClearFailure() is kept; later ones (raised while unwinding) are dropped.
void ReportFailure(std::string_view format, std::string_view what);
void ReportFailureAt(std::string_view format, uint64_t offset, std::string_view what);
void ClearFailure();
const FailureDetail& LastFailure();

// Field trace.
using TraceSink = void (*)(void* context, std::string_view line);
void SetTraceSink(TraceSink sink, void* context);
bool TraceEnabled();
void TraceLine(std::string_view line);
// "<format> @<offset> <field> = <value>"
void TraceField(std::string_view format, uint64_t offset, std::string_view field, int64_t value);
void TraceField(std::string_view format, uint64_t offset, std::string_view field, std::string_view value);

}  // namespace zentrova
