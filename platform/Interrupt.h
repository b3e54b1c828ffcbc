// The interrupt key (Ctrl-C, SIGINT) as a request to stop, for programs that
// would rather finish cleanly than die in the middle of writing a file.
//
// While the handler is installed, an interrupt only sets a flag that the
// program polls (between pictures, between entries); a second interrupt
// before the flag has been reset ends the process the default way, so a
// program that stopped polling can still be stopped from the keyboard.
// Uninstalling restores the handling found when the handler was installed
// (normally the default: end the process).
#pragma once

namespace zentrova::platform {

// Installs the handler. False when it could not be installed, or when the
// interrupt is ignored (as for a job started in the background): it then
// keeps its previous effect. Installing twice is harmless.
bool InstallInterruptHandler();
// Restores the previous handling. Harmless when nothing is installed.
void UninstallInterruptHandler();

// Has an interrupt arrived since the handler was installed (or the flag was
// last reset)?
bool InterruptRequested();
void ResetInterrupt();

// Installs the handler for the lifetime of the object.
class ScopedInterruptHandler {
 public:
  ScopedInterruptHandler() : installed_(InstallInterruptHandler()) {}
  ~ScopedInterruptHandler() {
    if (installed_) UninstallInterruptHandler();
  }
  ScopedInterruptHandler(const ScopedInterruptHandler&) = delete;
  ScopedInterruptHandler& operator=(const ScopedInterruptHandler&) = delete;

  bool installed() const { return installed_; }

 private:
  bool installed_;
};

}  // namespace zentrova::platform
