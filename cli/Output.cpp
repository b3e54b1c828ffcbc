/*
 * Shared printing helpers. Errors go to stderr prefixed with the program name, optionally followed
 * by the thread's last recorded failure. Stdout is checked at the end of a listing, JSON is
 * pretty-printed, and names are made printable.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/Diagnostics.h"

namespace zentrova::cli {

std::string FormatError(const GlobalOptions& options, std::string_view message) {
  std::string text;
  text.append(kProgramName).append(": ").append(message).append("\n");
  if (options.verbose) {
    const FailureDetail& detail = LastFailure();
    if (!detail.empty()) text.append(kProgramName).append(": ").append(detail.ToString()).append("\n");
  }
  return text;
}

void ReportError(const GlobalOptions& options, std::string_view message) { std::cerr << FormatError(options, message); }

std::string FailureReason(std::string_view fallback) {
  const FailureDetail& detail = LastFailure();
  return detail.empty() ? std::string(fallback) : detail.what;
}

std::string StdoutFailureReason(int error) {
  if (error == 0) return "standard output is closed or full";
  return std::error_code(error, std::generic_category()).message();
}

bool FinishStdout(const GlobalOptions& options, std::string_view what) {
  // Reset so that a flush failing without setting errno gives 0, which StdoutFailureReason turns
  // into a generic message. The ferror check also catches errors from earlier writes that the
  // flush itself did not see.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return true;
  ReportError(options, "cannot write the " + std::string(what) + ": " + StdoutFailureReason(error));
  return false;
}

void PrintJson(const nlohmann::ordered_json& document) {
  std::cout << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

std::string DisplayName(const char* name) {
  if (name == nullptr || *name == '\0') return "-";
  std::string shown(name);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become '?'. Bytes of 0x80 and above are kept, so UTF-8 names pass
    // through.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

namespace {
void PrintTraceLine(void* /*context*/, std::string_view line) { std::cerr << "trace: " << line << '\n'; }
}  // namespace

void InstallTraceSink() { SetTraceSink(&PrintTraceLine, nullptr); }

}  // namespace zentrova::cli
