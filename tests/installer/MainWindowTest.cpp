// The main window: its controls and the progress window's, the configuration applied when it is first
// shown, every failure of that with the state it leaves, the directory
// dialog, the failure display, and how the installer ends.
#include <QDir>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <fstream>

#include "InstallerFixture.h"
#include "base/paths.h"
#include "installer/qt/Centring.h"
#include "installer/qt/Panel.h"
#include "installer/qt/SelectDirectoryDialog.h"

using namespace arv;

namespace {

// Line ends are CR LF on purpose: showAppliesTheConfiguration compares the unpacked copy with this
// text byte for byte.
const char* kFullConfig = "[Setup]\r\nApp=Example Tool 2.0\r\nDir=/opt/example\r\nTitle=Example Setup\r\nBk=Grad\r\n";
// The label's text before any configuration. Applying one appends a space, the App value and a
// full stop, so an empty App gives this text followed by " .".
const QString kLabel1 =
    "This program will attempt to create the following directory on your drive and set up";

// A 2 x 1 24-bit bitmap, whole or cut short.
std::vector<unsigned char> Bitmap() {
  std::vector<unsigned char> b = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                                  1,   0,   0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,   0,   0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
  return b;
}

// The lines of one form in the controls table both front ends share, split into columns.
QList<QStringList> ControlsTable(const QString& form) {
  // CONTROLS_TABLE has to expand to a quoted path, because QStringLiteral takes nothing but a
  // string literal.
  QFile file(QStringLiteral(CONTROLS_TABLE));
  // An unreadable table comes back as an empty list. The caller must check the size before it
  // reads rows[0].
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QList<QStringList> rows;
  // The bar is part of the prefix, so "TForm1" does not pick up lines of a form named "TForm10".
  // File order is kept, and empty columns survive the split, so the fixed column numbers used
  // later hold.
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
    if (line.startsWith(form + u'|')) rows << line.split(u'|');
  return rows;
}

// The table's "*" stands for any text.
bool Matches(const QString& text, const QString& pattern) {
  // The pieces between the stars are escaped and joined with ".*": "Title*" becomes "Title.*",
  // while a full stop in the pattern matches just a full stop. The match is anchored at both ends,
  // and a star also spans line breaks.
  QStringList parts = pattern.split(u'*');
  for (QString& p : parts) p = QRegularExpression::escape(p);
  return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))),
                            QRegularExpression::DotMatchesEverythingOption)
      .match(text)
      .hasMatch();
}

// A control of none of these four kinds yields an empty text, which matches an empty column or "*"
// in the table.
QString TextOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* panel = qobject_cast<TPanel*>(control)) return panel->Caption();
  return {};
}

}  // namespace

// Each private slot is a test, and a slot named with _data supplies its rows. The windows are the
// globals Form1, Form2 and Form3, replaced by each TInstallerFixture, so two fixtures must not be
// alive at once.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Start is not called here, so these are the values the constructors leave, before a
  // configuration is applied. The failure tests expect the same "Title*", "/" and bare label when
  // nothing could be applied.
  void controlsAndStoredSettings() {
    TInstallerFixture f;
    TForm1& w = *Form1;
    QCOMPARE(w.windowTitle(), QStringLiteral("Title*"));
    QVERIFY(w.font().bold());
    QCOMPARE(w.Label1->text(), kLabel1);
    QVERIFY(w.Label1->wordWrap());
    QCOMPARE(w.Edit1->text(), QStringLiteral("/"));
    QVERIFY(!w.Edit1->font().bold());
    QVERIFY(!w.Button3->font().bold());
    QVERIFY(!w.Image1->Picture().isNull());
    QCOMPARE(w.Memo1.Text(), std::string("Memo1\r\n"));

    TBackupFile& b = w.BackupFile1;
    QCOMPARE(b.BackupMode(), TBackupMode::bmAll);
    QCOMPARE(b.CompressionLevel(), TCompressionLevel::clMax);
    QCOMPARE(b.RestoreMode(), TRestoreMode::rmAll);
    QCOMPARE(b.MaxSize(), 0);
    QVERIFY(b.SetArchiveFlag() && b.SaveFileID() && !b.RestoreFullPath());
    QVERIFY(b.OnProgress && b.OnFileRestored);
    // Just the progress and file-restored handlers are in place at construction. The install tests
    // wrap these two and call them on, so they rely on both being set this early.
    QVERIFY(!b.OnNeedDisk && !b.OnRestoreFile && !b.OnError);
  }

  // The layout the Win32 front end is checked against under Wine, from the same table.
  void controlsAsTheSharedTableHasThem_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("main window") << "TForm1";
    QTest::newRow("progress window") << "TForm3";
  }
  void controlsAsTheSharedTableHasThem() {
    QFETCH(QString, form);
    TInstallerFixture f;
    f.Config("[Setup]\r\nApp=Example Tool 2.0\r\nTitle=Example Tool Setup\r\n");
    f.Start();
    // The progress window is checked after Start as well, since the configured title goes to both
    // windows.
    QWidget* window = form == "TForm1" ? static_cast<QWidget*>(Form1) : Form3;
    const QList<QStringList> rows = ControlsTable(form);
    // One row for the window and at least one for a control. This also stops the test before
    // rows[0] is read from an empty list.
    QVERIFY(rows.size() > 1);
    QCOMPARE(rows[0][1], QStringLiteral("window"));
    QVERIFY2(Matches(window->windowTitle(), rows[0][2]), qPrintable(window->windowTitle()));
    QCOMPARE(QStringLiteral("%1,%2").arg(window->width()).arg(window->height()), rows[0][3]);

    // Its own children in creation order, as Windows lists a window's children.
    QList<QWidget*> controls;
    // Child widgets that are windows in their own right are left out. Controls are paired with
    // table rows by position alone, so a control created earlier or later in the form needs its
    // line moved in the table too.
    for (QWidget* c : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!c->isWindow()) controls << c;
    // Comparing the counts first keeps rows[i + 1] in range in the loop below.
    QCOMPARE(controls.size(), rows.size() - 1);
    QList<QWidget*> tabStops;
    for (int i = 0; i < controls.size(); ++i) {
      QWidget* c = controls[i];
      const QStringList& row = rows[i + 1];
      // In a control's row, column 1 is the name, 3 the class, 4 the text, 5 the place, 6 the tab
      // stop and 7 the default mark. The window's own row differs: its title is in column 2 and
      // its size in column 3.
      const QString name = row[1];
      QVERIFY2(c->inherits(qPrintable(row[3])), qPrintable(name + " is a " + c->metaObject()->className()));
      QVERIFY2(Matches(TextOf(c), row[4]), qPrintable(name + ": " + TextOf(c)));
      const QStringList place = row[5].split(u',');
      QCOMPARE(c->pos(), QPoint(place[0].toInt(), place[1].toInt()));
      // A "*" for the width means the control takes its natural size, which depends on the font.
      // The height is then not read and may be absent.
      if (place[2] == "*")
        QCOMPARE(c->size(), c->sizeHint());
      else
        QCOMPARE(c->size(), QSize(place[2].toInt(), place[3].toInt()));
      // Comparing the masked value accepts the combined policies, such as Qt::StrongFocus, that
      // contain tab focus. Focus by click alone does not count.
      const bool tabStop = (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
      QVERIFY2(tabStop == (row[6] == "tab"), qPrintable(name));
      if (tabStop) tabStops << c;
      auto* button = qobject_cast<QPushButton*>(c);
      // A button that is merely autoDefault needs the "default" mark as well, because Enter can
      // press it. For controls that are not push buttons the left side is false, so the column
      // must hold something else.
      QVERIFY2((button && (button->isDefault() || button->autoDefault())) == (row[7] == "default"), qPrintable(name));
    }
    // The tab key visits the stops in the table's order.
    QList<QWidget*> visited;
    QWidget* c = tabStops.value(0);
    // The focus chain is a ring that also holds widgets which are no tab stops, so those are
    // skipped. The limit of 100 steps ends the walk if a stop is missing from the ring. With no
    // stops at all, value(0) is null and both lists stay empty.
    for (int step = 0; c && step < 100 && visited.size() < tabStops.size(); ++step, c = c->nextInFocusChain())
      if (tabStops.contains(c) && !visited.contains(c)) visited << c;
    QCOMPARE(visited, tabStops);
  }

  void showAppliesTheConfiguration() {
    TInstallerFixture f;
    f.Config(kFullConfig);
    f.Start();
    QCOMPARE(Form2->Label1->Caption(), QStringLiteral("Example Tool 2.0"));
    QCOMPARE(Form2->Label2->Caption(), QStringLiteral("Example Tool 2.0"));
    QCOMPARE(Form1->Label1->text(), kLabel1 + " Example Tool 2.0.");
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("/opt/example"));
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Example Setup"));
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Example Setup"));
    QVERIFY(Form2->isVisible());
    QVERIFY(Form1->isVisible());
    // On a platform where the window is never activated no widget has the focus, and that is
    // accepted. Focus on another control is not.
    QVERIFY(Form1->Button1->hasFocus() || QApplication::focusWidget() == nullptr);
    QVERIFY(f.boxes.Shown.empty());
    QFile copy(QString::fromStdString(f.TempPath()));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so the CR LF pairs count in the comparison.
    QCOMPARE(copy.readAll(), QByteArray(kFullConfig));
  }

  void backgroundReachesTheScreenBeforeTheMainWindow() {
    TInstallerFixture f;
    f.Config(kFullConfig);
    struct TWatch : QObject {
      // Starts as true so that the test fails if the background window never receives a show
      // event.
      bool mainWindowMapped = true;
      bool eventFilter(QObject*, QEvent* e) override {
        // The filter runs while Form2 is being shown and records whether Form1 is on the screen at
        // that moment. Form1 may have no platform window yet, hence the null check. Returning
        // false lets the event go on to Form2.
        if (e->type() == QEvent::Show)
          mainWindowMapped = Form1->windowHandle() && Form1->windowHandle()->isVisible();
        return false;
      }
    } watch;
    Form2->installEventFilter(&watch);
    f.Start();
    QVERIFY(Form2->isVisible());
    QVERIFY(!watch.mainWindowMapped);
    QVERIFY(Form1->windowHandle()->isVisible());
  }

  void missingKeysAndOtherBackgrounds_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("background");
    QTest::newRow("no keys") << "[Setup]\r\n" << false;
    // The value of Bk is compared with its case: "grad" brings up no background, "Grad" does.
    QTest::newRow("grad in lower case") << "[Setup]\r\nBk=grad\r\n" << false;
    QTest::newRow("other section") << "[Other]\r\nApp=X\r\nBk=Grad\r\n" << false;
    QTest::newRow("gradient alone") << "[Setup]\r\nBk=Grad\r\n" << true;
  }
  void missingKeysAndOtherBackgrounds() {
    QFETCH(QString, ini);
    QFETCH(bool, background);
    TInstallerFixture f;
    f.Config(ini.toStdString());
    f.Start();
    QCOMPARE(Form1->Label1->text(), kLabel1 + " .");
    QCOMPARE(Form1->Edit1->text(), QString());
    // Blank, not empty: a platform window shows the program's name for an empty title.
    QCOMPARE(Form1->windowHandle()->title(), QStringLiteral(" "));
    QCOMPARE(Form3->windowTitle(), QStringLiteral(" "));
    QCOMPARE(Form2->Label1->Caption(), QString());
    QCOMPARE(Form2->isVisible(), background);
  }

  // Names and paths are shown as they stand, whatever markup they hold.
  void configuredTextIsPlainText() {
    TInstallerFixture f;
    f.Config("[Setup]\r\nApp=<b>x</b>\r\nTitle=<i>t</i>\r\nBk=Grad\r\n");
    f.Start();
    QCOMPARE(Form1->Label1->text(), kLabel1 + " <b>x</b>.");
    QCOMPARE(Form2->Label1->text(), QStringLiteral("<b>x</b>"));
    TSelectDirectoryDialog dialog(QStringLiteral("/"));
    // The box and the dialog are only built, never shown, so nothing here waits for an answer.
    auto box = MakeMessageBox({"<b>x</b>", "c", QMessageBox::Critical, QMessageBox::Ok, false, true});
    // The casts give the list's entries one common type, which a braced list in a range-based for
    // needs. "qt_msgbox_label" is the object name Qt itself gives to a message box's text label.
    for (QLabel* label : {Form1->Label1, static_cast<QLabel*>(Form2->Label1), static_cast<QLabel*>(Form2->Label2),
                          static_cast<QLabel*>(Form3->Label3), dialog.DirectoryName,
                          box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))})
      QCOMPARE(label->textFormat(), Qt::PlainText);
  }

  // Every box appears in the middle of the desktop, measured with its frame.
  void messageBoxesAreCentred() {
    for (bool failureDisplay : {false, true}) {
      auto box = MakeMessageBox({"Setup Completed!", "Setup", failureDisplay ? QMessageBox::Critical : QMessageBox::NoIcon,
                                 QMessageBox::Ok, false, failureDisplay});
      box->show();
      // The frame's size can be relied on only once the window is on the screen, so the position
      // is compared after this wait.
      QVERIFY(QTest::qWaitForWindowExposed(box.get()));
      QRect desktop;
      // The desktop is the rectangle around all screens together, not the primary one. On two
      // screens side by side the middle lies where they meet.
      for (QScreen* s : QGuiApplication::screens()) desktop |= s->geometry();
      QCOMPARE(box->frameGeometry().topLeft(), CentredPosition(desktop, box->frameGeometry().size()));
    }
  }

  // Centred with the frame a window manager adds once the window is mapped,
  // as the boxes are.
  void centredWithTheFrameAddedLater() {
    TInstallerFixture f;
    f.Config(kFullConfig);
    QSize frame = Form1->size();
    // The hook returns the variable by reference, so the test can change the frame later. It has
    // to be set before Start, because the first placement already asks for it.
    Form1->Centring->FrameSize = [&frame] { return frame; };
    f.Start();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    const QRect desktop = DesktopRect();
    QCOMPARE(Form1->pos(), CentredPosition(desktop, Form1->size()));
    frame = Form1->size() + QSize(6, 28);
    // Changing the variable alone sends the window no event. The update gives it one, on which it
    // can notice the new frame.
    Form1->update();
    QTRY_COMPARE(Form1->pos(), CentredPosition(desktop, frame));
  }

  // A leading "~" in the directory box is the home directory, for the dialog
  // as for the install (InstallRunTest).
  void homeDirectoryInTheBox() {
    arv::test::TTempDir home;
    QDir(QString::fromStdString(home.path())).mkpath("sub");
    const QByteArray oldHome = qgetenv("HOME");
    // HOME ends in a separator here, yet "~/sub" must give one slash between the two parts, not
    // two.
    qputenv("HOME", QByteArray::fromStdString(home.path() + "/"));
    const std::string h = home.path();
    struct {
      std::string typed, meant;
    } cases[] = {{"~", h}, {"~/sub", h + "/sub"}, {"~\\sub", h + "\\sub"}, {"~/", h + "/"}, {"~other/x", "~other/x"},
                 {"a/~/b", "a/~/b"}, {"", ""}};
    for (const auto& c : cases) QCOMPARE(ExpandHome(c.typed), c.meant);
    // "sub" was created above because StartDirectory falls back to the current directory when the
    // one named does not exist.
    QCOMPARE(TSelectDirectoryDialog::StartDirectory("~/sub"), QString::fromStdString(h + "/sub"));
    qputenv("HOME", "/");
    // With the root as home the result is "/x", not "//x".
    QCOMPARE(ExpandHome("~/x"), std::string("/x"));
    // The environment belongs to the whole process, so later tests would otherwise see the changed
    // home.
    qputenv("HOME", oldHome);
  }

  void pictureBackground() {
    TInstallerFixture f;
    f.Config("[Setup]\r\nApp=A\r\nBk=Bmp\r\n");
    // The picture must be in place before Start, since it is loaded during the first show.
    arv::test::WriteFile(f.dir / "setup.bmp", Bitmap());
    f.Start();
    QVERIFY(Form2->isVisible());
    QVERIFY(Form2->Label1->isHidden() && Form2->Label2->isHidden());
    QCOMPARE(Form2->Image1->Picture().size(), QSize(2, 1));
  }

  void failuresOfTheFirstShow_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    // The column also fixes the order of work: the configuration is read and copied first, then
    // the texts are applied, and the picture is loaded last. A picture that fails therefore leaves
    // the title, directory and label already changed.
    QTest::addColumn<bool>("applied");  // App, Dir and Title reached the windows
    QTest::newRow("configuration missing") << "missing" << "Cannot open file \"%1/SETUPMN.ARV\". No such file or directory." << false;
    QTest::newRow("configuration is a directory") << "directory" << "Cannot open file \"%1/SETUPMN.ARV\". Is a directory." << false;
    QTest::newRow("configuration damaged") << "damaged" << "Error." << false;
    QTest::newRow("copy cannot be created") << "nocopy" << "Cannot create file \"%1/nowhere/SETUP1.TMP\". No such file or directory." << false;
    QTest::newRow("picture missing") << "bmp-missing" << "Cannot open file \"%1/setup.bmp\". No such file or directory." << true;
    QTest::newRow("picture not a bitmap") << "bmp-invalid" << "Bitmap image is not valid." << true;
    QTest::newRow("picture cut short") << "bmp-cut" << "Stream read error." << true;
    QTest::newRow("picture empty: no failure") << "bmp-empty" << QString() << true;
  }
  void failuresOfTheFirstShow() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(bool, applied);
    TInstallerFixture f;
    std::string ini = "[Setup]\r\nApp=A\r\nDir=/d\r\nTitle=T\r\nBk=Bmp\r\n";
    // A folder bearing the configuration's name exists but cannot be read as a file.
    if (setup == "directory") QDir(QString::fromStdString(f.dir.path())).mkdir("SETUPMN.ARV");
    else if (setup != "missing") f.Config(ini);
    if (setup == "damaged") {
      auto bytes = arv::test::ReadFile(f.dir / "SETUPMN.ARV");
      bytes.back() ^= 0xFF;  // the Adler-32 check
      arv::test::WriteFile(f.dir / "SETUPMN.ARV", bytes);
    }
    // The folder "nowhere" is never made, so creating the copy fails although the configuration
    // itself is sound.
    if (setup == "nocopy") Form1->TempFile = setup::TTempConfigFile(f.dir / "nowhere/SETUP1.TMP");
    if (setup == "bmp-invalid") arv::test::WriteText(f.dir / "setup.bmp", "GIF89a");
    if (setup == "bmp-cut") {
      auto b = Bitmap();
      // The beginning of the picture is untouched, so it is still taken for a bitmap and fails for
      // running short. The "GIF89a" case is refused as no bitmap at all, with another message.
      b.resize(58);
      arv::test::WriteFile(f.dir / "setup.bmp", b);
    }
    if (setup == "bmp-empty") arv::test::WriteText(f.dir / "setup.bmp", "");
    f.Start();
    QVERIFY(Form1->isVisible());  // shown all the same
    // An empty message marks the case that must not fail: no box appears and the background is
    // shown.
    if (message.isEmpty()) {
      QVERIFY(f.boxes.Shown.empty());
      QVERIFY(Form2->isVisible());
      return;
    }
    // The box need not have appeared by the time Start returns, so this waits for it.
    QTRY_COMPARE(f.boxes.Shown.size(), size_t(1));
    const TShownMessage& box = f.boxes.Shown[0];
    // QString::arg prints a warning when the text has no place marker, and some of the messages
    // have none.
    if (message.contains("%1")) message = message.arg(QString::fromStdString(f.dir.path()));
    QCOMPARE(box.Text, message);
    QCOMPARE(box.Caption, QStringLiteral("Setup"));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QVERIFY(box.FailureDisplay);
    QCOMPARE(Form1->windowTitle(), applied ? QStringLiteral("T") : QStringLiteral("Title*"));
    QCOMPARE(Form1->Edit1->text(), applied ? QStringLiteral("/d") : QStringLiteral("/"));
    QCOMPARE(Form1->Label1->text(), applied ? kLabel1 + " A." : kLabel1);
    QVERIFY(!Form2->isVisible());
    // isVisibleTo asks whether the label would show if Form2 did. A picture that loads hides both
    // labels, so this proves a failed one has not yet done so.
    QVERIFY(Form2->Label1->isVisibleTo(Form2));
    // The copy was already created when the damage came to light, and it holds Memo1's initial
    // text. When the configuration cannot even be opened, no copy is created.
    if (setup == "damaged") QCOMPARE(arv::test::ReadText(f.TempPath()), std::string("Memo1\r\n"));
    if (setup == "missing" || setup == "directory") QVERIFY(!arv::test::Exists(f.TempPath()));
  }

  // The rows show a comparison by character code: a full stop is added only when the last
  // character sorts after "." (46). "/" is 47 and gets one, while "!" (33) and ")" (41) do not. An
  // empty message stays empty.
  void failureDisplayFullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Error" << "Error.";
    QTest::newRow("already a full stop") << "Done." << "Done.";
    QTest::newRow("before the full stop: !") << "Stop!" << "Stop!";
    QTest::newRow("before the full stop: )") << "(x)" << "(x)";
    QTest::newRow("after the full stop: /") << "a/" << "a/.";
    QTest::newRow("empty") << "" << "";
  }
  void failureDisplayFullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureText(message), shown);
  }

  // The title is the file name up to its first full stop, with all but the first letter put in
  // lower case. The first letter keeps its case: "SETUP.EXE" gives "Setup", but "my.setup.bin"
  // gives "my".
  void applicationTitle_data() {
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("title");
    QTest::newRow("capitals") << "/x/SETUP.EXE" << "Setup";
    QTest::newRow("several stops") << "my.setup.bin" << "my";
    QTest::newRow("no stop") << "/opt/Setup" << "Setup";
    QTest::newRow("mixed") << "InStAlL" << "Install";
  }
  void applicationTitle() {
    QFETCH(QString, exe);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleFor(exe), title);
  }

  void directoryDialogStartsWhereItShould() {
    arv::test::TTempDir t;
    // Both the relative name "sub" and the fallback depend on the current directory, so it is set
    // to a folder the test owns.
    QDir::setCurrent(QString::fromStdString(t.path()));
    QDir().mkdir("sub");
    // The path is read back from Qt because the system may report the folder under another name,
    // for instance with symbolic links resolved.
    QString cwd = QDir::currentPath(), sub = cwd + "/sub";
    // The same folder in Windows form: the drive is to be dropped and the backslashes turned into
    // slashes.
    QString windows = "C:" + sub;
    windows.replace('/', '\\');
    struct {
      QString text, start;
    } cases[] = {{sub, sub}, {"sub", sub}, {sub + "/", sub}, {windows, sub}, {cwd + "/missing", cwd},
                 {"/", cwd},  {"c:\\", cwd}, {"", cwd}};
    for (const auto& c : cases) QCOMPARE(TSelectDirectoryDialog::StartDirectory(c.text), c.start);
  }

  void directoryDialogOpensOnlyOnDoubleClickOrEnter() {
    arv::test::TTempDir t;
    QDir(QString::fromStdString(t.path())).mkpath("a/b");
    arv::test::WriteText(t / "a/file.txt", "x");
    TSelectDirectoryDialog d(QString::fromStdString(t / "a"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Select Directory"));
    QCOMPARE(d.Directory(), QString::fromStdString(t / "a"));
    QCOMPARE(d.Files->count(), 1);
    // The file list is there to look at, not to choose from.
    QVERIFY(!d.Files->isEnabled());
    QVERIFY(d.OkButton->isDefault());
    // Labels are trimmed before comparing, so padding around an entry does not matter. An unknown
    // label gives -1, which as a current row means no selection.
    auto find = [&](const QString& label) {
      for (int i = 0; i < d.Directories->count(); ++i)
        if (d.Directories->item(i)->text().trimmed() == label) return i;
      return -1;
    };
    d.Directories->setCurrentRow(find("b"));
    QCOMPARE(d.Directory(), QString::fromStdString(t / "a"));  // highlighting opens nothing
    QTest::keyClick(d.Directories, Qt::Key_Return);
    QCOMPARE(d.Directory(), QString::fromStdString(t / "a/b"));
    // OK is the default button, so a Return passed on by the list would have accepted the dialog
    // instead of just opening the folder.
    QVERIFY(d.result() != QDialog::Accepted);
    // The first row is the root, whatever folder is open.
    d.Directories->setCurrentRow(0);
    QTest::keyClick(d.Directories, Qt::Key_Enter);
    QCOMPARE(d.Directory(), QStringLiteral("/"));  // the root keeps its separator
  }

  void ownBoxesCloseByThemselvesOnceTheEndIsRequested() {
    TInstallerFixture f;
    f.boxes.Answer(QMessageBox::Ok);
    QCOMPARE(ShowMessageDialog("before", "c", QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel),
             QMessageBox::Ok);
    // The fixture's end action only records the code, so the test goes on after the request.
    RequestEnd(0);
    // No answer is scripted for this box. It closes by itself and reports Cancel, so a caller that
    // asks whether to continue gets a no.
    QCOMPARE(ShowMessageDialog("after", "c", QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel),
             QMessageBox::Cancel);
    ShowFailure("still waits");
    QCOMPARE(f.boxes.Shown.size(), size_t(3));
    QVERIFY(!f.boxes.Shown[0].ClosedByItself);
    QVERIFY(f.boxes.Shown[1].ClosedByItself);
    QVERIFY(!f.boxes.Shown[2].ClosedByItself);
  }

  // Alt+X as much as a click: at once, not after Qt's tenth of a second of
  // the button shown held down.
  void exitDeletesTheCopyAndEnds() {
    // Each way out gets a fresh fixture, because the end request and the deleted copy would carry
    // over from the pass before.
    for (int how = 0; how < 3; ++how) {
      TInstallerFixture f;
      f.Config(kFullConfig);
      f.Start();
      QVERIFY(arv::test::Exists(f.TempPath()));
      if (how == 0) {
        Form1->Button2->click();
      } else if (how == 1) {
        Form1->activateWindow();
        // Qt delivers a shortcut only in the active window, so the key must wait for the
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_X, Qt::AltModifier);
      } else {
        Form1->close();  // the close box and Alt+F4 come here
      }
      // No events are processed between the action and these checks, so the copy must be gone and
      // the end requested before the click, key or close returns.
      QVERIFY(!arv::test::Exists(f.TempPath()));
      QVERIFY(EndRequested());
      QCOMPARE(f.endCode, kExitNothingStarted);
    }
  }
};

// Creates the QApplication that widgets need before any test runs. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
