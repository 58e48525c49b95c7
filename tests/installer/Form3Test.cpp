#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "installer/qt/Centring.h"
#include "installer/qt/Unit3.h"

using arv::TForm3;

namespace {

QImage Shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

class Form3Test : public QObject {
  Q_OBJECT

 private slots:
  void window() {
    TForm3 form;
    QVERIFY(form.isHidden());
    QCOMPARE(form.size(), QSize(485, 112));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.windowTitle(), QStringLiteral("Title*"));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(form.font().pixelSize(), 11);
    QVERIFY(form.font().bold());
    QVERIFY(!form.Label3->font().bold());
    QVERIFY(!form.Gauge1->font().bold());
    QCOMPARE(form.Gauge1->font().pixelSize(), 11);
    QCOMPARE(form.Gauge1->ForeColor(), QColor(0, 0, 128));
    QCOMPARE(form.Gauge1->Progress(), 0);
  }

  // The controls' places are in the table MainWindowTest checks; the gauge lives inside the panel.
  void gaugeFillsThePanel() {
    TForm3 form;
    QCOMPARE(form.Gauge1->size(), QSize(222, 16));
    QCOMPARE(form.Gauge1->mapTo(form.Panel1, QPoint(0, 0)), QPoint(2, 2));
  }

  // The panel's sunken edge hides the gauge's last column and row.
  void panelEdgeHidesTheGaugesLastColumnAndRow() {
    TForm3 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.Gauge1->visibleRegion().boundingRect(), QRect(0, 0, 221, 15));
  }

  // A 32 x 31 picture in a 33 x 33 control: the control's right column and
  // bottom rows show the window colour.
  void diskettePicture() {
    QFile bmp(QStringLiteral(":/installer/progress.bmp"));
    QCOMPARE(bmp.size(), qint64(3030));
    TForm3 form;
    QCOMPARE(form.Image1->Picture().size(), QSize(32, 31));
    const QImage shot = Shot(form);
    const QRgb face = form.palette().color(QPalette::Button).rgb();
    QCOMPARE(shot.pixel(16, 16), qRgb(236, 233, 216));
    QCOMPARE(shot.pixel(48, 16), face);
    QCOMPARE(shot.pixel(16, 47), face);
    QCOMPARE(shot.pixel(5, 5), face);
  }

  // No wrapping, no ellipsis: the label runs past the window's right edge.
  void longPathRunsPastTheRightEdge() {
    TForm3 form;
    const int lineHeight = form.Label3->height();
    const QString path = QStringLiteral(
        "/usr/local/share/an-application-with-a-long-name/resources/translations/"
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.qm");
    form.Label3->SetCaption(path);
    QCOMPARE(form.Label3->text(), path);
    QCOMPARE(form.Label3->height(), lineHeight);
    QVERIFY(form.Label3->geometry().right() > form.width() + 100);
    const QImage shot = Shot(form);
    bool inkAtTheEdge = false;
    const QRect label = form.Label3->geometry();
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = form.width() - 6; x < form.width(); ++x)
        inkAtTheEdge |= qGray(shot.pixel(x, y)) < 100;
    QVERIFY(inkAtTheEdge);
  }

  // During an install the caption changes with every file; the label shows
  // it, at its width, from the next processing of messages.
  void deferredCaptionTakesItsWidthAtTheNextProcessing() {
    TForm3 form;
    form.show();
    const QString path = QStringLiteral("/opt/example/a/rather/long/path/to/some/file.txt");
    const int before = form.Label3->width();
    form.Label3->SetCaptionDeferred(QStringLiteral("/short"));
    form.Label3->SetCaptionDeferred(path);
    QCOMPARE(form.Label3->Caption(), path);
    QCOMPARE(form.Label3->width(), before);
    QCoreApplication::processEvents();
    QCOMPARE(form.Label3->text(), path);
    QCOMPARE(form.Label3->size(), form.Label3->sizeHint());
    QVERIFY(form.Label3->width() > 200);
    // A caption set at once is not overtaken by one that was waiting.
    form.Label3->SetCaptionDeferred(QStringLiteral("/waiting"));
    form.Label3->SetCaption(QStringLiteral("*"));
    QCoreApplication::processEvents();
    QCOMPARE(form.Label3->text(), QStringLiteral("*"));
  }

  void centring_data() {
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << QSize(491, 141) << QPoint(266, 313);
    QTest::newRow("two monitors") << QRect(0, 0, 3840, 1080) << QSize(485, 112) << QPoint(1677, 484);
    QTest::newRow("larger than the desktop") << QRect(0, 0, 400, 100) << QSize(485, 112) << QPoint(0, 0);
  }

  void centring() {
    QFETCH(QRect, desktop);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(arv::CentredPosition(desktop, window), expected);
  }

  void centredOnlyWhenFirstShown() {
    TForm3 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QRect desktop;
    for (QScreen* s : QGuiApplication::screens()) desktop |= s->geometry();
    QCOMPARE(form.frameGeometry().topLeft(),
             arv::CentredPosition(desktop, form.frameGeometry().size()));
    form.move(5, 7);
    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.pos(), QPoint(5, 7));
  }

  // A window manager adds the frame only once the window is mapped: when it
  // turns out other than the one the first placement knew, the window is
  // centred again with it, once. A window the user has moved stays put.
  void centredAgainWithTheFrameAddedLater_data() {
    QTest::addColumn<bool>("movedByTheUser");
    QTest::newRow("left where it was put") << false;
    QTest::newRow("moved by the user") << true;
  }
  void centredAgainWithTheFrameAddedLater() {
    QFETCH(bool, movedByTheUser);
    TForm3 form;
    QSize frame = form.size();  // nothing around it yet
    form.Centring->FrameSize = [&frame] { return frame; };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect desktop = arv::DesktopRect();
    QCOMPARE(form.pos(), arv::CentredPosition(desktop, form.size()));
    if (movedByTheUser) form.move(5, 7);
    QCoreApplication::processEvents();
    frame = form.size() + QSize(8, 30);  // borders and a title bar
    form.update();
    if (movedByTheUser) {
      QCoreApplication::processEvents();
      QCOMPARE(form.pos(), QPoint(5, 7));
    } else {
      QTRY_COMPARE(form.pos(), arv::CentredPosition(desktop, frame));
    }
    // Once placed with its frame it stays, whatever comes later.
    const QPoint placed = form.pos();
    frame += QSize(100, 100);
    form.update();
    QCoreApplication::processEvents();
    QCOMPARE(form.pos(), placed);
  }

  // Cancel does nothing by itself; closing only hides the window and never
  // counts as the application's last window closing.
  void closingOnlyHides() {
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    TForm3 form;
    int closeRequests = 0;
    form.OnClose = [&] { ++closeRequests; };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(form.isVisible());
    QCOMPARE(closeRequests, 0);
    QVERIFY(form.close());
    QVERIFY(form.isHidden());
    QCOMPARE(closeRequests, 1);
    QCoreApplication::processEvents();
    QCOMPARE(lastClosed.count(), 0);
  }
};

QTEST_MAIN(Form3Test)
#include "Form3Test.moc"
