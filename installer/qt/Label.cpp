#include "installer/qt/Label.h"

#include <QCoreApplication>
#include <QEvent>

namespace arv {

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
  // A caption is a file path or a name, never markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetCaption(caption);
}

void TLabel::SetCaption(const QString& value) {
  // A caption set now wins over one still waiting for the next processing.
  FCaptionWaits = false;
  setText(value);
  FitToText();
}

namespace {
const QEvent::Type kFitEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

void TLabel::SetCaptionDeferred(const QString& value) {
  FPendingCaption = value;
  if (!FCaptionWaits) {
    FCaptionWaits = true;
    QCoreApplication::postEvent(this, new QEvent(kFitEvent));
  }
}

void TLabel::customEvent(QEvent* event) {
  if (event->type() != kFitEvent) return QLabel::customEvent(event);
  if (!FCaptionWaits) return;  // SetCaption came in between
  FCaptionWaits = false;
  setText(FPendingCaption);
  FitToText();
}

void TLabel::SetFontColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitToText();
}

void TLabel::FitToText() { resize(sizeHint()); }

}  // namespace arv
