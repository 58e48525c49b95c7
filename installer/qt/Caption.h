// Window captions that say exactly what they are given.
#pragma once

#include <QString>

class QWidget;

namespace arv {

// The caption a window is given for text: text itself, except that an empty
// caption becomes a single blank. Qt's platform windows show the program's
// name in place of an empty title, and a title left empty by the
// configuration must stay empty on screen.
QString CaptionFor(const QString& text);

// Sets window's caption to CaptionFor(text).
void SetCaption(QWidget& window, const QString& text);

}  // namespace arv
