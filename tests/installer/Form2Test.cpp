/*
 * Checks the background window by comparing its pixels with a gradient painted on its own. Shot
 * renders the form with its child controls, and GradientAlone paints a separate TSmoothGradient of
 * the same size. Both give RGB32 images, so wherever no letter or picture covers the form the two
 * must agree exactly. Tests that need a bare gradient clear both captions first.
 */
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include "installer/qt/Unit2.h"

using arv::TForm2;

namespace {

QImage GradientAlone(QSize size) {
  arv::TSmoothGradient g;
  g.resize(size);
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  g.paint(painter);
  return image;
}

// grab renders a widget that was never shown, so the drawing tests need no visible window.
QImage Shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

class Form2Test : public QObject {
  Q_OBJECT

 private slots:
  void coversTheWorkAreaWithoutAFrame() {
    TForm2 form;
    QVERIFY(form.isHidden());
    QCOMPARE(form.windowTitle(), QStringLiteral("Form2"));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The window system may apply the maximised size after the window is exposed, so this
    // comparison is retried.
    QTRY_COMPARE(form.geometry(), form.screen()->availableGeometry());
    QCOMPARE(form.SmoothGradient1->geometry(), form.rect());
    QCOMPARE(form.SmoothGradient1->GradientStyle(), arv::gsVertical);
  }

  // The dark copy lies 4 pixels below and right of the white one, and both
  // let the gradient show around their letters.
  void titleIsShadowed() {
    TForm2 form;
    form.resize(800, 600);
    const QString name = QStringLiteral("Example Suite 7");
    form.Label1->SetCaption(name);
    form.Label2->SetCaption(name);
    QCOMPARE(form.Label1->pos(), QPoint(16, 16));
    QCOMPARE(form.Label2->pos(), QPoint(12, 12));
    QCOMPARE(form.Label1->size(), form.Label2->size());
    QVERIFY(form.Label1->width() > 200);  // grew to its text
    const QFont font = form.Label1->font();
    QCOMPARE(font.pixelSize(), 35);
    QVERIFY(font.bold() && font.italic());
    QCOMPARE(form.Label2->font(), font);

    const QImage shot = Shot(form);
    const QImage gradient = GradientAlone(form.size());
    const QRgb white = qRgb(255, 255, 255);
    const QRgb shadow = form.Label1->palette().color(QPalette::WindowText).rgb();
    QCOMPARE(shadow, qApp->palette().color(QPalette::WindowText).rgb());
    int pairs = 0;
    const QRect title = form.Label2->geometry();
    // Each white pixel of Label2 is paired with the one 4 right and 4 below, where Label1 draws
    // the same part of the letter. Blended edges and shadow hidden under white don't count, so
    // only a modest minimum is asked for.
    for (int y = title.top(); y <= title.bottom(); ++y)
      for (int x = title.left(); x <= title.right(); ++x)
        pairs += shot.pixel(x, y) == white && shot.pixel(x + 4, y + 4) == shadow;
    QVERIFY2(pairs > 50, qPrintable(QString::number(pairs)));
    // These outer corners hold no letter, so a label that filled its background would differ from
    // the gradient here.
    QCOMPARE(shot.pixel(title.topLeft()), gradient.pixel(title.topLeft()));
    QCOMPARE(shot.pixel(form.Label1->geometry().bottomRight()),
             gradient.pixel(form.Label1->geometry().bottomRight()));
  }

  void emptyNameLeavesTheGradientAlone() {
    TForm2 form;
    form.resize(640, 480);
    form.Label1->SetCaption(QString());
    form.Label2->SetCaption(QString());
    // Comparing whole images also shows that Image1 draws nothing while it has no picture.
    QCOMPARE(Shot(form), GradientAlone(form.size()));
  }

  // The picture is drawn unscaled from 16,16 over everything else; the
  // gradient stays visible around it.
  void pictureLiesOnTopAtItsNaturalSize() {
    TForm2 form;
    form.resize(640, 480);
    form.Label1->SetCaption(QString());
    form.Label2->SetCaption(QString());
    QImage picture(50, 30, QImage::Format_RGB32);
    picture.fill(qRgb(200, 10, 10));
    form.Image1->SetPicture(picture);
    const QImage shot = Shot(form);
    const QImage gradient = GradientAlone(form.size());
    QCOMPARE(shot.pixel(16, 16), qRgb(200, 10, 10));
    // From 16,16 the 50 x 30 picture covers columns 16 to 65 and rows 16 to 45. This is its last
    // pixel; column 66 and row 46 are the first outside.
    QCOMPARE(shot.pixel(65, 45), qRgb(200, 10, 10));
    QCOMPARE(shot.pixel(66, 20), gradient.pixel(66, 20));
    QCOMPARE(shot.pixel(20, 46), gradient.pixel(20, 46));
    QCOMPARE(shot.pixel(15, 15), gradient.pixel(15, 15));
  }

  void largePictureIsCutAtTheEdges() {
    TForm2 form;
    form.resize(320, 200);
    QImage picture(1000, 1000, QImage::Format_RGB32);
    picture.fill(qRgb(0, 90, 0));
    form.Image1->SetPicture(picture);
    // The control keeps the picture's full size and the form does the cutting, so the form's last
    // pixel still shows the picture.
    QCOMPARE(form.Image1->size(), QSize(1000, 1000));
    const QImage shot = Shot(form);
    QCOMPARE(shot.size(), QSize(320, 200));
    QCOMPARE(shot.pixel(319, 199), qRgb(0, 90, 0));
  }
};

QTEST_MAIN(Form2Test)
#include "Form2Test.moc"
