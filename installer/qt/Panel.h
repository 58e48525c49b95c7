// A panel with a sunken two-pixel edge whose children live inside the edge.
#pragma once

#include <QFrame>

namespace arv {

// Children belong in ClientArea(), whose origin is the inside of the edge and
// which clips them there: a child larger than the inner area is cut off by the
// edge instead of being drawn over it.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(const QString& caption, QWidget* parent = nullptr);

  QWidget* ClientArea() const { return FClientArea; }
  // Kept for completeness; the progress window's gauge always covers it, so
  // it is never drawn.
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value) { FCaption = value; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* FClientArea;
  QString FCaption;
};

}  // namespace arv
