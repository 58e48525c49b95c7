// The real setup program: ended by a signal while its main window is up (on
// the offscreen platform), its configuration copy and a folder of its own made
// for it go with it; one that cannot open its window ends with the status of
// an installer left before installing.
#include <QDir>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "pack/config_writer.h"
#include "temp_dir.h"

namespace {

// The copies in folder, and in the folders of our own beside it.
QStringList CopiesIn(const QString& folder) {
  QStringList found;
  QDir dir(folder);
  for (const QString& name : dir.entryList({"SETUP1-*.TMP"}, QDir::Files)) found << dir.filePath(name);
  for (const QString& sub : dir.entryList({"runtime-*-*"}, QDir::Dirs))
    for (const QString& name : QDir(dir.filePath(sub)).entryList({"SETUP1-*.TMP"}, QDir::Files))
      found << dir.filePath(sub + "/" + name);
  return found;
}

}  // namespace

class SetupProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void endingSignalsRemoveTheCopy_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("foreignRuntimeDir");
    for (bool foreign : {false, true}) {
      const char* where = foreign ? "a folder of its own" : "the runtime directory";
      QTest::addRow("SIGTERM, %s", where) << int(SIGTERM) << foreign;
      QTest::addRow("SIGINT, %s", where) << int(SIGINT) << foreign;
      QTest::addRow("SIGHUP, %s", where) << int(SIGHUP) << foreign;
    }
  }
  void endingSignalsRemoveTheCopy() {
    QFETCH(int, signal);
    QFETCH(bool, foreignRuntimeDir);
    if (foreignRuntimeDir && geteuid() != 0) QSKIP("only root can make a folder that belongs to another user");
    arv::test::TTempDir program, runtime;
    const QString setup = QString::fromStdString(program / "setup");
    QVERIFY(QFile::copy(QStringLiteral(SETUP_PROGRAM), setup));
    arv::pack::WriteConfigFile(program / "SETUPMN.ARV", "[Setup]\r\nApp=A\r\nTitle=T\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString folder = QString::fromStdString(runtime.path());
    if (foreignRuntimeDir) {
      // Someone else made the usual name first in the temporary folder.
      env.remove("XDG_RUNTIME_DIR");
      env.insert("TMPDIR", folder);
      const std::string planted = runtime / "runtime-root";
      QCOMPARE(mkdir(planted.c_str(), 0700), 0);
      QCOMPARE(chown(planted.c_str(), 65534, 65534), 0);
    } else {
      env.insert("XDG_RUNTIME_DIR", folder);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(setup, {});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(CopiesIn(folder).size() == 1, 20000);
    const QString copy = CopiesIn(folder).front();
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), signal) == 0);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY2(!QFile::exists(copy), qPrintable(copy));
    if (foreignRuntimeDir) QVERIFY(!QDir(QFileInfo(copy).path()).exists());
  }

  void windowThatCannotOpenIsLeftBeforeInstalling() {
    arv::test::TTempDir program;
    const QString setup = QString::fromStdString(program / "setup");
    QVERIFY(QFile::copy(QStringLiteral(SETUP_PROGRAM), setup));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", ":9999");  // no X server answers there
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(setup, {});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(process.readAllStandardError().contains("setup: cannot open its window"), "no explanation");
  }
};

QTEST_GUILESS_MAIN(SetupProgramTest)
#include "SetupProgramTest.moc"
