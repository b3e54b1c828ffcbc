// Shared printing for the command-line front: error reports on stderr, the
// core's failure detail under --verbose, JSON documents and safe names.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zentrova::cli {

inline constexpr std::string_view kProgramName = "zentrova-cli";

// Process exit codes. Usage errors (bad options) exit with kExitUsage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A job stopped by the interrupt key (Ctrl-C), as shells report a process
// ended by SIGINT.
inline constexpr int kExitInterrupted = 130;

// Options every command sees.
struct GlobalOptions {
  bool verbose = false;
  bool trace = false;
};

// Prints "zentrova-cli: <message>" on stderr. A refusal's message names its
// reason ("cannot open a.zip: no such file"). With --verbose, adds the
// detail the core recorded for the failure (in which format, what was wrong,
// at which byte offset) when there is one.
void ReportError(const GlobalOptions& options, std::string_view message);
// The same text as ReportError prints (one or two lines, each ending in a
// newline), for output that is printed later or by another thread. The
// detail is the calling thread's last recorded failure.
std::string FormatError(const GlobalOptions& options, std::string_view message);

// The calling thread's last recorded failure in a few words (what was
// wrong, without format and byte offset), or `fallback` when none was
// recorded: the reason every refusal names after its message.
std::string FailureReason(std::string_view fallback);

// Why writing to stdout failed, from the errno its flush or write left.
std::string StdoutFailureReason(int error);

// Flushes stdout; false (and "cannot write the <what>: <why>" reported) when
// anything written to it was lost.
bool FinishStdout(const GlobalOptions& options, std::string_view what);

// Writes a JSON document (keys in insertion order) to stdout, indented, one trailing newline. Invalid
// UTF-8 in strings is replaced rather than failing the whole output.
void PrintJson(const nlohmann::ordered_json& document);

// A name as shown in plain-text listings: "-" when absent or empty, control
// characters (which could drive the terminal) shown as '?'.
std::string DisplayName(const char* name);

// Installs the field-trace sink that prints each trace line on stderr.
void InstallTraceSink();

}  // namespace zentrova::cli
