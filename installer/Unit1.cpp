/*
 * Builds the main window and ties its buttons and the restore component's events to the form's
 * handlers. The first show loads the configuration into this window, Form2 and Form3, so those two
 * must exist by then. The install button starts the restore, which reports back through the events
 * wired in the constructor. Closing the window deletes the temporary configuration file and asks
 * the application to end with a code taken from the outcome.
 */
#include "installer/Unit1.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include "installer/Application.h"
#include "installer/Caption.h"
#include "installer/Centring.h"
#include "installer/Colors.h"
#include "installer/Fonts.h"
#include "installer/MessageBoxes.h"
#include "installer/SelectDirectoryDialog.h"
#include "installer/UiResources.h"
#include "installer/Unit2.h"
#include "installer/Unit3.h"
#include "base/text_encoding.h"
#include "config/setup_config.h"

namespace arv {

TForm1* Form1 = nullptr;

namespace {

// The configuration's text is Windows-1252 (or UTF-8 someone wrote by hand).
QString FromBytes(const std::string& s) { return QString::fromStdString(Utf8OrWindows1252ToUtf8(s)); }

QLabel* WrappedLabel(QWidget* parent, const QString& text, const QRect& at) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);  // the configuration's text is shown as it stands, never as markup
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(at);  // fixed size: what does not fit is cut off at the bottom
  return label;
}

QPushButton* Button(QWidget* parent, const QString& caption, const QRect& at) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(at);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

// CustomizeWindowHint drops the platform's default decorations, so the window gets just the title
// bar and close button named here, with no minimise or maximise button.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      BackupFile1(nullptr),
      TempFile(setup::TTempConfigFile::ForCurrentUser()) {
  // Must come before the first ":/installer/" path below, or the icon and picture could be
  // missing.
  InitUiResources();
  setWindowTitle(QStringLiteral("Title*"));
  setWindowIcon(QIcon(QStringLiteral(":/installer/app_icon.png")));
  // Child widgets inherit this font; Edit1 and Button3 replace it with their own further down.
  setFont(SansFont(11, true));
  UseButtonFace(this);
  setFixedSize(ClientWidth, ClientHeight);

  Image1 = new TImage(this);
  Image1->setGeometry(16, 16, 33, 33);
  Image1->SetPicture(QImage(QStringLiteral(":/installer/app_icon.png")));
  Label1 = WrappedLabel(this,
                        QStringLiteral("This program will attempt to create the following directory on your "
                                       "drive and set up"),
                        QRect(56, 16, 241, 49));
  Label2 = WrappedLabel(this,
                        QStringLiteral("If you want to install it in a different directory and/or drive, type or "
                                       "select the path below."),
                        QRect(56, 72, 241, 41));
  Button1 = Button(this, QStringLiteral("&Full Install"), QRect(344, 16, 83, 25));
  Button2 = Button(this, QStringLiteral("E&xit Install"), QRect(344, 48, 83, 25));
  Edit1 = new QLineEdit(QStringLiteral("/"), this);  // a drive's root, as the design text "c:\" was
  Edit1->setGeometry(72, 120, 177, 21);
  Edit1->setFont(SansFont(11));
  Button3 = Button(this, QStringLiteral("..."), QRect(257, 120, 18, 21));
  Button3->setFont(SansFont(11));
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Edit1);
  setTabOrder(Edit1, Button3);
  // Enter presses a button only when it has the focus; there is no default button.
  for (QPushButton* b : {Button1, Button2, Button3}) b->installEventFilter(this);

  BackupFile1.SetBackupMode(TBackupMode::bmAll);
  BackupFile1.SetCompressionLevel(TCompressionLevel::clMax);
  BackupFile1.SetRestoreMode(TRestoreMode::rmAll);
  BackupFile1.SetMaxSize(0);
  BackupFile1.SetSetArchiveFlag(true);
  BackupFile1.SetRestoreFullPath(false);
  BackupFile1.SetSaveFileID(true);
  // The flag is passed on by reference, so that a handler setting Continue to false reaches the
  // component and can stop the restore.
  BackupFile1.OnProgress = [this](TObject* s, std::string f, TPercentage p, bool& c) {
    BackupFile1Progress(s, std::move(f), p, c);
  };
  BackupFile1.OnFileRestored = [this](TObject* s, std::string& f, std::unique_ptr<TFileStream>& st) {
    BackupFile1FileRestored(s, f, st);
  };

  // Qt does not support exceptions that leave a slot. Button1Click handles a failed archive or
  // restore itself; what else it throws, for instance from the free space check, ends here and the
  // window stays open.
  connect(Button1, &QPushButton::clicked, this, [this] {
    try {
      Button1Click();
    } catch (const std::exception& e) {
      ShowFailure(QString::fromLocal8Bit(e.what()));
    }
  });
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  Button1->setFocus();
}

// The window is centred before its first appearance, so it does not jump on screen. Later shows
// keep the place the user gave it.
void TForm1::setVisible(bool visible) {
  if (visible && !FPlaced) {
    FPlaced = true;
    CentreOnDesktop(*this);
  }
  QWidget::setVisible(visible);
}

void TForm1::showEvent(QShowEvent* event) {
  if (!FShown) {
    // Set before FormShow runs, so a configuration that fails to load is reported once and not
    // tried again at the next show.
    FShown = true;
    try {
      FormShow();
    } catch (const std::exception& e) {
      // Shown once the main window is on screen, as a failure that left the handler.
      QString message = QString::fromLocal8Bit(e.what());
      // The message is copied into the lambda because the exception is gone by the time the timer
      // fires.
      QTimer::singleShot(0, this, [message] { ShowFailure(message); });
    }
  }
  QWidget::showEvent(event);
  Button1->setFocus();
}

void TForm1::FormShow() {
  setup::TSetupValues v =
      setup::LoadSetupValues(ExecutableDirectory() + setup::kConfigFileName, Memo1, TempFile);
  QString app = FromBytes(v.App);
  Form2->Label1->SetCaption(app);
  Form2->Label2->SetCaption(app);
  // Appends to the text already in the label, so a second run would add the name twice; FShown
  // prevents that.
  Label1->setText(Label1->text() + " " + app + ".");
  Edit1->setText(FromBytes(v.Dir));
  SetCaption(*this, FromBytes(v.Title));
  SetCaption(*Form3, FromBytes(v.Title));
  if (v.Bk == "Grad") Form2->show();
  // The picture is loaded after the texts, directory and captions are set. If loading throws,
  // Form2 stays hidden but the main window is already filled in. A value other than "Grad" or
  // "Bmp" shows no background.
  if (v.Bk == "Bmp") {
    Form2->LoadPicture(ExecutableDirectory() + "setup.bmp");
    Form2->Label1->hide();
    Form2->Label2->hide();
    Form2->show();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

// Finish stores the outcome before it closes the window, because the exit code is read from it
// here: 1 for Incomplete, otherwise 0.
void TForm1::FormClose() {
  TempFile.Delete();
  RequestEnd(FOutcome == TOutcome::Incomplete ? 1 : 0);
}

void TForm1::Button2Click() { close(); }

void TForm1::Button3Click() {
  QString dir = Edit1->text();
  // The typed path is handed to the dialog and replaced only when the dialog reports a choice.
  if (SelectDirectory(dir, this)) Edit1->setText(dir);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (auto* b = qobject_cast<QPushButton*>(watched)) {
        b->click();
        // Returning true keeps the key press from the button, which has already been clicked.
        // Other keys and events take the normal route.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace arv
