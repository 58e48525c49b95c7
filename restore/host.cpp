/*
 * Keeps the pointer to the host in force, which is never null because the built-in default stands
 * in for it.
 */
#include "host.h"

#include <cstdio>

namespace arv {

namespace {
THost default_host;
THost* current_host = &default_host;
}  // namespace

TMsgResult THost::MessageDialog(const std::string& text, const std::string& caption, TMsgIcon,
                             TMsgButtons buttons) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return buttons == TMsgButtons::Ok ? TMsgResult::Ok : TMsgResult::Cancel;
}

THost& Host() { return *current_host; }

THost* SetHost(THost* host) {
  // The default is reported as nullptr, which brings it back when passed to SetHost again.
  THost* previous = current_host == &default_host ? nullptr : current_host;
  current_host = host ? host : &default_host;
  return previous;
}

}  // namespace arv
