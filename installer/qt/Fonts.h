// The one sans-serif face every window uses, at the pixel sizes the layouts give.
#pragma once

#include <QFont>

namespace arv {

// The layouts were made with two Windows faces: a bitmap sans at 11 px and a
// scalable Arial. Liberation Sans has Arial's metrics, so both map to it; the
// later families only matter on a machine without it.
QFont SansFont(int pixelSize, bool bold = false, bool italic = false);

}  // namespace arv
