/*
 * Swaps an empty caption for one blank before it reaches Qt as a window title.
 */
#include "installer/qt/Caption.h"

#include <QWidget>

namespace arv {

QString CaptionFor(const QString& text) { return text.isEmpty() ? QStringLiteral(" ") : text; }

void SetCaption(QWidget& window, const QString& text) { window.setWindowTitle(CaptionFor(text)); }

}  // namespace arv
