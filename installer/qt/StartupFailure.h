// When setup cannot open its window.
//
// Qt ends such a program with a fatal message about "platform plugins" and an
// abort, which tells a person who only wanted to install something neither
// what went wrong nor what to do. While the application object is being built,
// a handler of ours turns that end into a plain explanation on standard error
// and a normal exit with status 1.
#pragma once

namespace arv {

// Installs the handler; Qt's other messages pass through unchanged.
void WatchWindowSystemStart();
// Puts back the handler that was there before, once the window system is up.
void EndWindowSystemWatch();

}  // namespace arv
