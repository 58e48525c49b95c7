// The install run against the restore component's real events: what the
// progress window shows, which boxes appear, and how every way out ends the
// installer.
#include <QtTest>

#include "InstallerFixture.h"
#include "archive_bytes.h"
#include "base/section_stream.h"
#include "installer/qt/QtHost.h"
#include "pack/archive_writer.h"

using namespace arv;

namespace {

constexpr std::int32_t kStamp = 0x2EAE53C0;  // 14 May 2003, 10:30:00

std::vector<unsigned char> Text(std::size_t n, char c) { return std::vector<unsigned char>(n, c); }

// setup.arv (and volumes when maxSize is given) beside the program.
void WriteArchive(TInstallerFixture& f, std::int64_t maxSize = 0) {
  pack::TPackOptions o;
  o.Level = TCompressionLevel::clNone;
  o.MaxSize = maxSize;
  pack::TArchiveWriter w(f.dir / "setup.arv", o);
  w.Add("C:\\APP\\ONE.TXT", kStamp, Text(20000, '1'));
  w.Add("C:\\APP\\TWO.TXT", kStamp, Text(30000, '2'));
  w.Add("C:\\APP\\THREE.TXT", kStamp, Text(100, '3'));
  w.Finish();
}

// What the progress window showed after each of the component's events.
struct TSeen {
  std::vector<int> gauge;
  std::vector<QString> label3;
  QString label3AtFirstBlock;
};

void Watch(TSeen& seen, const std::function<void()>& afterFirstBlock = {}) {
  auto progress = Form1->BackupFile1.OnProgress;
  Form1->BackupFile1.OnProgress = [progress, &seen, afterFirstBlock](TObject* s, std::string f, TPercentage p,
                                                                      bool& c) {
    if (seen.gauge.empty()) {
      seen.label3AtFirstBlock = Form3->Label3->Caption();
      if (afterFirstBlock) afterFirstBlock();
    }
    progress(s, f, p, c);
    seen.gauge.push_back(Form3->Gauge1->Progress());
  };
  auto restored = Form1->BackupFile1.OnFileRestored;
  Form1->BackupFile1.OnFileRestored = [restored, &seen](TObject* s, std::string& f,
                                                        std::unique_ptr<TFileStream>& st) {
    restored(s, f, st);
    seen.label3.push_back(Form3->Label3->Caption());
  };
}

void Install(TInstallerFixture& f, const std::string& target) {
  f.Config("[Setup]\r\nApp=A\r\nTitle=T\r\n");
  f.Start();
  Form1->Edit1->setText(QString::fromStdString(target));
  Form1->Button1->click();
}

int Count(const TInstallerFixture& f, const QString& text) {
  int n = 0;
  for (const auto& b : f.boxes.Shown) n += b.Text == text;
  return n;
}

}  // namespace

void ExpectEnded(TInstallerFixture& f, int code) {
  QVERIFY(EndRequested());
  QCOMPARE(f.endCode, code);
  QVERIFY(!Form1->isVisible());
  QVERIFY(!Form3->isVisible());
  QVERIFY(!arv::test::Exists(f.TempPath()));
}

class InstallRunTest : public QObject {
  Q_OBJECT

 private slots:
  void completedRun() {
    TInstallerFixture f;
    WriteArchive(f);
    TSeen seen;
    Watch(seen);
    std::string target = f.dir / "target";
    Install(f, target);
    QCOMPARE(seen.gauge, (std::vector<int>{32, 39, 39, 72, 99, 99, 100, 100, 100}));
    QCOMPARE(seen.label3AtFirstBlock, QStringLiteral("*"));
    QCOMPARE(seen.label3, (std::vector<QString>{QString::fromStdString(target + "/ONE.TXT"),
                                                QString::fromStdString(target + "/TWO.TXT"),
                                                QString::fromStdString(target + "/THREE.TXT")}));
    QCOMPARE(f.boxes.Shown.size(), size_t(1));
    const TShownMessage& done = f.boxes.Shown[0];
    QCOMPARE(done.Text, QStringLiteral("Setup Completed!"));
    QCOMPARE(done.Caption, QStringLiteral("Setup"));
    QCOMPARE(done.Icon, QMessageBox::NoIcon);
    QCOMPARE(done.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(arv::test::ReadFile(target + "/TWO.TXT"), Text(30000, '2'));
    QCOMPARE(arv::test::StampOf(target + "/THREE.TXT"), kStamp);
    ExpectEnded(f, 0);
  }

  // "~/" in the directory box is the home directory.
  void homeDirectoryInTheBox() {
    TInstallerFixture f;
    WriteArchive(f);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(f.dir.path()));
    Install(f, "~/target");
    qputenv("HOME", oldHome);
    QCOMPARE(arv::test::ReadFile(f.dir / "target/TWO.TXT"), Text(30000, '2'));
    QVERIFY(!arv::test::Exists("~"));
    ExpectEnded(f, 0);
  }

  void everyVolumeIsAskedFor() {
    TInstallerFixture f;
    WriteArchive(f, 20000);
    QVERIFY(arv::test::Exists(f.dir / "setup.003"));
    std::string target = f.dir / "target";
    Install(f, target);
    const QString prompt = QStringLiteral("Please insert disk %1 and click OK to continue.");
    QCOMPARE(Count(f, prompt.arg(2)), 1);
    QCOMPARE(Count(f, prompt.arg(3)), 1);
    QCOMPARE(f.boxes.Shown[0].Caption, QStringLiteral("Information"));
    QCOMPARE(f.boxes.Shown[0].Icon, QMessageBox::Information);
    QCOMPARE(f.boxes.Shown[0].Buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(Count(f, "Setup Completed!"), 1);
    QCOMPARE(arv::test::ReadFile(target + "/TWO.TXT"), Text(30000, '2'));
    ExpectEnded(f, 0);
  }

  void stoppedRuns_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("close box") << "close";
    QTest::newRow("Cancel at the disk prompt") << "prompt";
  }
  void stoppedRuns() {
    QFETCH(QString, how);
    TInstallerFixture f;
    WriteArchive(f, how == "prompt" ? 20000 : 0);
    if (how == "prompt") f.boxes.Answer(QMessageBox::Cancel);
    TSeen seen;
    Watch(seen, [how] {
      if (how == "cancel") Form3->Button1->click();
      if (how == "close") Form3->close();
    });
    std::string target = f.dir / "target";
    Install(f, target);
    // The file under way never takes its name, and nothing after it is written.
    QVERIFY(!arv::test::Exists(target + "/ONE.TXT"));
    QVERIFY(!arv::test::Exists(target + "/TWO.TXT"));
    QCOMPARE(Count(f, "Setup Completed!"), 0);
    QCOMPARE(Count(f, "The installation was cancelled before its end. Some files were not installed."), 1);
    // The final report's 100 does not fill the bar of a run that stopped.
    QVERIFY(seen.gauge.size() >= 2);
    QCOMPARE(seen.gauge.back(), seen.gauge[seen.gauge.size() - 2]);
    QVERIFY(Form3->Gauge1->Progress() < 100);
    ExpectEnded(f, 1);
  }

  // The component asks after every block; the window system gets its turn on
  // the first call and again whenever a slice has passed, and not in between.
  void hostLetsTheWindowSystemRun() {
    TQtHost host;
    int delivered = 0;
    QMetaObject::invokeMethod(qApp, [&] { ++delivered; }, Qt::QueuedConnection);
    host.ProcessMessages();
    QCOMPARE(delivered, 1);
    QMetaObject::invokeMethod(qApp, [&] { ++delivered; }, Qt::QueuedConnection);
    QTest::qSleep(static_cast<int>(TQtHost::kSliceMs) + 5);
    host.ProcessMessages();
    QCOMPARE(delivered, 2);

    // Asked in a tight loop for a few slices, with a message waiting every
    // time, it runs about once a slice; the bound grows with the time taken,
    // so a slow machine cannot make the count look too high.
    int calls = 0, runs = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3 * TQtHost::kSliceMs) {
      const int before = delivered;
      QMetaObject::invokeMethod(qApp, [&] { ++delivered; }, Qt::QueuedConnection);
      host.ProcessMessages();
      ++calls;
      runs += delivered != before;
    }
    const qint64 took = clock.elapsed();
    QCoreApplication::processEvents();  // what the last calls left waiting
    QVERIFY2(runs <= took / TQtHost::kSliceMs + 1,
             qPrintable(QString("%1 runs in %2 calls over %3 ms").arg(runs).arg(calls).arg(took)));
    QVERIFY(runs >= 1);
  }

  // The single-file installer names a section of its own file instead of setup.arv.
  void archiveInsideAnotherFile() {
    TInstallerFixture f;
    WriteArchive(f);
    std::vector<unsigned char> carrier = Text(777, 'x'), archive = arv::test::ReadFile(f.dir / "setup.arv");
    carrier.insert(carrier.end(), archive.begin(), archive.end());
    carrier.insert(carrier.end(), 64, 'y');
    arv::test::WriteFile(f.dir / "carrier:1.run", carrier);
    QVERIFY(std::remove((f.dir / "setup.arv").c_str()) == 0);
    std::string section = FormatSection({f.dir / "carrier:1.run", 777, std::int64_t(archive.size())});
    qputenv(kArchiveSectionVariable, QByteArray::fromStdString(section));
    Install(f, f.dir / "target");
    qunsetenv(kArchiveSectionVariable);
    QCOMPARE(arv::test::ReadFile(f.dir / "target/TWO.TXT"), Text(30000, '2'));
    QCOMPARE(f.boxes.Shown.size(), size_t(1));
    QCOMPARE(f.boxes.Shown[0].Text, QStringLiteral("Setup Completed!"));
    ExpectEnded(f, 0);
  }

  void malformedSectionIsAFailure() {
    TInstallerFixture f;
    qputenv(kArchiveSectionVariable, "12:x:/somewhere");
    Install(f, f.dir / "target");
    qunsetenv(kArchiveSectionVariable);
    QCOMPARE(f.boxes.Shown.size(), size_t(1));
    QCOMPARE(f.boxes.Shown[0].Text, QStringLiteral("%1=\"12:x:/somewhere\" does not name a section as "
                                                   "OFFSET:LENGTH:PATH.").arg(kArchiveSectionVariable));
    QVERIFY(f.boxes.Shown[0].FailureDisplay);
    ExpectEnded(f, 1);
  }

  // The header is the install's first read: when it cannot be read the
  // progress window is up, and stays at 0% and "*" behind the failure display.
  void unreadableHeaderKeepsTheProgressWindow_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::newRow("two bytes") << QByteArray("EC");
    arv::test::TArchiveBytes negativeTitle;
    negativeTitle.Int32(-5).Text("Demo").Int32(10).Int32(0);
    QTest::newRow("negative title length")
        << QByteArray(reinterpret_cast<const char*>(negativeTitle.bytes().data()),
                      static_cast<qsizetype>(negativeTitle.size()));
  }
  void unreadableHeaderKeepsTheProgressWindow() {
    QFETCH(QByteArray, archive);
    TInstallerFixture f;
    arv::test::WriteFile(f.dir / "setup.arv", std::vector<unsigned char>(archive.begin(), archive.end()));
    bool progressShown = false, mainShown = true;
    int gauge = -1;
    QString file;
    f.boxes.OnShown = [&](const TShownMessage&) {
      progressShown = Form3->isVisible();
      mainShown = Form1->isVisible();
      gauge = Form3->Gauge1->Progress();
      file = Form3->Label3->Caption();
    };
    Install(f, f.dir / "target");
    QCOMPARE(f.boxes.Shown.size(), size_t(1));
    QVERIFY(f.boxes.Shown[0].FailureDisplay);
    QVERIFY(progressShown);
    QVERIFY(!mainShown);
    QCOMPARE(gauge, 0);
    QCOMPARE(file, QStringLiteral("*"));
    QVERIFY(!arv::test::Exists(f.dir / "target"));
    ExpectEnded(f, kExitIncomplete);
  }

  void failedRuns_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("failureDisplay");
    QTest::newRow("error code") << "damaged" << "Cannot read file\n\n%1/target/BAD.TXT: Invalid archive type"
                                << "Error" << false;
    // A file stands where the target's folder belongs: no folder can be made there, not even by root.
    QTest::newRow("directory that cannot be made")
        << "blocked" << "Cannot read file\n\n%1/target/ONE.TXT: Cannot create directory \"%1/target\". Not a directory"
        << "Error" << false;
    QTest::newRow("raised failure") << "header" << "Cannot read archive." << "Setup" << true;
    QTest::newRow("missing archive") << "missing"
                                     << "The installation archive \"%1/setup.arv\" was not found. Nothing was installed."
                                     << "Setup" << false;
  }
  void failedRuns() {
    QFETCH(QString, archive);
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(bool, failureDisplay);
    TInstallerFixture f;
    if (archive == "damaged") {
      arv::test::TArchiveBytes a;
      a.Header(10).Entry("C:\\OK.TXT").Section({'o', 'k'}).Entry("C:\\BAD.TXT").Text("XXXX").End();
      arv::test::WriteFile(f.dir / "setup.arv", a.bytes());
    }
    if (archive == "header") arv::test::WriteText(f.dir / "setup.arv", "abc");
    if (archive == "blocked") {
      WriteArchive(f);
      arv::test::WriteText(f.dir / "target", "a file");
    }
    Install(f, f.dir / "target");
    if (box.contains("%1")) box = box.arg(QString::fromStdString(f.dir.path()));
    QCOMPARE(f.boxes.Shown.size(), size_t(1));
    QCOMPARE(f.boxes.Shown[0].Text, box);
    QCOMPARE(f.boxes.Shown[0].Caption, caption);
    QCOMPARE(f.boxes.Shown[0].Icon, QMessageBox::Critical);
    QCOMPARE(f.boxes.Shown[0].FailureDisplay, failureDisplay);
    QVERIFY(!f.boxes.Shown[0].ClosedByItself);  // it waits for the user
    // The bar keeps what the run reached: the 2 of 10 bytes of OK.TXT.
    QCOMPARE(Form3->Gauge1->Progress(), archive == "damaged" ? 20 : 0);
    if (archive == "blocked") QCOMPARE(arv::test::ReadText(f.dir / "target"), std::string("a file"));
    ExpectEnded(f, 1);
  }
};

QTEST_MAIN(InstallRunTest)
#include "InstallRunTest.moc"
