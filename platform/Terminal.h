// Whether a standard stream is an interactive terminal, and how wide it is:
// progress displays draw an updating line only on a terminal.
#pragma once

#include <cstdint>

namespace zentrova::platform {

enum class StandardStream : uint8_t { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// Columns of the terminal behind the stream, or 0 when it is not a terminal
// or its size is unknown.
uint32_t TerminalColumns(StandardStream stream);

}  // namespace zentrova::platform
