// Application-wide state of the Qt installer: what it is called, in Qt's
// terms. Where it lives and how it ends are the toolkit-free core's
// (installer/core/Program.h).
#pragma once

#include <QString>

#include "installer/core/Program.h"

namespace arv {

// The executable's file name without its directory, cut at its first full
// stop, every character after the first in lower case: SETUP.EXE gives Setup.
QString ApplicationTitleFor(const QString& executableName);

// The title of this run: the caption of plain message boxes and of the failure display.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The installer's look, set once the application object exists: the buttons
// of its boxes and dialogs carry their text alone, as the system's own
// message boxes do. That also spares each box's first OK a look through the
// icon theme (3 ms at the end of an install).
void UseInstallerStyle();

// The end the event loop takes: queued, so that the code that asked (a
// handler, a running restore) runs to its end first.
void EndThroughEventLoop();

}  // namespace arv
