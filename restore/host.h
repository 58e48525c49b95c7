// The seam between the restore component and whatever window system runs it.
//
// The component never talks to a display. It lets pending messages run after
// every block and asks its questions through the installed THost: the Qt front
// end installs one built on QCoreApplication and QMessageBox, the command-line
// tool one that prompts on the terminal, and tests a scripted fake.
#pragma once

#include <string>

namespace arv {

enum class TMsgIcon { None, Information, Warning, Error };
enum class TMsgButtons { Ok, OkCancel };
enum class TMsgResult { Ok, Cancel };

class THost {
 public:
  virtual ~THost() = default;
  // Let the window system handle what is pending (repaints, input, quit requests).
  virtual void ProcessMessages() {}
  // A modal message box. OK is the default button; with OkCancel, Escape and
  // closing the box answer Cancel.
  virtual TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                                TMsgButtons buttons);
};

// The host in force. Until one is installed, a host that needs no display:
// no message processing, boxes written to standard error, questions answered
// Cancel (there is nobody to answer them).
THost& Host();

// Installs host (nullptr restores the default) and returns the one it replaces.
THost* SetHost(THost* host);

// Installs a host for the lifetime of a scope.
class TScopedHost {
 public:
  explicit TScopedHost(THost& host) : FPrevious(SetHost(&host)) {}
  ~TScopedHost() { SetHost(FPrevious); }
  TScopedHost(const TScopedHost&) = delete;
  TScopedHost& operator=(const TScopedHost&) = delete;

 private:
  THost* FPrevious;
};

}  // namespace arv
