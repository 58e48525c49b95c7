#include "installer/qt/Panel.h"

namespace arv {

TPanel::TPanel(const QString& caption, QWidget* parent)
    : QFrame(parent), FClientArea(new QWidget(this)), FCaption(caption) {
  // WinPanel is always two pixels wide: a dark outer and a darker inner line.
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  FClientArea->setGeometry(contentsRect());
}

void TPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  FClientArea->setGeometry(contentsRect());
}

}  // namespace arv
