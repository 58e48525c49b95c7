// A text label that, like the layouts expect, sizes itself to its caption.
#pragma once

#include <QLabel>

namespace arv {

// One line of plain text on a transparent background: no wrapping and no
// ellipsis, so a caption wider than the parent runs past its edge and is cut
// off there. Set the text through SetCaption so that the label resizes.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const { return FCaptionWaits ? FPendingCaption : text(); }
  void SetCaption(const QString& value);
  // Sets the caption now; the label takes the text and its width at the next
  // processing of pending messages, which is when it is repainted anyway. A
  // label that names thousands of files a second then lays out its text once
  // a slice instead of once a file, and a widget beside it that redraws at
  // once does not repaint the label with it each time.
  void SetCaptionDeferred(const QString& value);
  // Sets the text colour.
  void SetFontColor(const QColor& color);

 protected:
  void changeEvent(QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void FitToText();

  bool FCaptionWaits = false;
  QString FPendingCaption;
};

}  // namespace arv
