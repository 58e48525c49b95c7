// What every front end of the installer knows about its own run, without a
// toolkit: where the program lives, what it is called, and how it ends.
#pragma once

#include <functional>
#include <string>

namespace arv {

// The executable's file name without its directory, cut at its first full
// stop, every character after the first in lower case: SETUP.EXE gives Setup.
std::string ProgramTitleFor(const std::string& executablePath);

// The title of this run: the caption of plain message boxes and of the failure display.
std::string ProgramTitle();
void SetProgramTitle(const std::string& title);

// The executable's directory with its trailing separator: every data file is found there.
std::string ExecutableDirectory();
void SetExecutableDirectory(const std::string& dir);  // tests point it at a folder of their own

// setup's exit status, the same on every front end (and passed on by the
// single-file installer).
inline constexpr int kExitInstalled = 0;       // an install ran and every file was installed
inline constexpr int kExitIncomplete = 1;      // an install ran and did not complete
inline constexpr int kExitNothingStarted = 2;  // left before any install ran

// Asks the application to end with exitCode. The end takes effect when
// control is back in the main event loop; from now on the installer's own
// message boxes close at once with Cancel (the failure display does not).
void RequestEnd(int exitCode = 0);
bool EndRequested();

// How the front end leaves its event loop; tests record the end instead.
void SetEndAction(std::function<void(int exitCode)> action);
void ResetEndRequest();

}  // namespace arv
