// The progress window: the file most recently finished and the overall
// percentage while the archive is extracted.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

#include "installer/qt/Gauge.h"
#include "installer/qt/Centring.h"
#include "installer/qt/Image.h"
#include "installer/qt/Label.h"
#include "installer/qt/Panel.h"

namespace arv {

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ClientWidth = 485;
  static constexpr int ClientHeight = 112;

  explicit TForm3(QWidget* parent = nullptr);

  TImage* Image1;
  TLabel* Label1;  // "Extracting..."
  TLabel* Label2;  // "File:"
  TLabel* Label3;  // the path of the file most recently finished
  TLabel* Label4;  // "Completed:"
  TPanel* Panel1;
  TGauge* Gauge1;  // inside Panel1's client area
  QPushButton* Button1;  // "Cancel": no action unless one is connected

  // Runs when the window is asked to close (close box, Alt+F4, close()),
  // before it hides. Closing never does more than hide the window.
  std::function<void()> OnClose;

  // Centres the window with its frame the first time it is shown; later it
  // stays where it is.
  TFirstShowCentring* Centring;
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
};

extern TForm3* Form3;

}  // namespace arv
