#include <QImage>
#include <QPainter>
#include <QtTest>

#include "installer/qt/SmoothGradient.h"

using arv::TSmoothGradient;

namespace {

QImage Paint(TSmoothGradient& g, QSize size) {
  g.resize(size);
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::magenta);  // shows any pixel the gradient leaves out
  QPainter painter(&image);
  g.paint(painter);
  return image;
}

}  // namespace

class SmoothGradientTest : public QObject {
  Q_OBJECT

 private slots:
  void verticalBands_data() {
    QTest::addColumn<int>("height");
    QTest::newRow("768: three rows each") << 768;
    QTest::newRow("256: one row each") << 256;
    QTest::newRow("100: 156 bands without rows") << 100;
  }

  // The default blue-to-navy gradient: band i is RGB(0, 0, 255 - 127*i div 255)
  // and covers rows H*i div 256 up to H*(i+1) div 256, across the full width.
  void verticalBands() {
    QFETCH(int, height);
    TSmoothGradient g;
    const QImage image = Paint(g, QSize(37, height));
    for (int i = 0; i < 256; ++i) {
      const QRgb expected = qRgb(0, 0, 255 - 127 * i / 255);
      for (int y = height * i / 256; y < height * (i + 1) / 256; ++y) {
        for (int x : {0, 18, 36}) {
          QCOMPARE(QColor(image.pixel(x, y)), QColor(expected));
        }
      }
    }
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(36, height - 1), qRgb(0, 0, 128));
    // The magenta ground shows through wherever the bands leave a gap.
    for (int y = 0; y < height; ++y) QVERIFY(image.pixel(5, y) != qRgb(255, 0, 255));
  }

  void bandsOf768RowsAreThreeRowsHigh() {
    TSmoothGradient g;
    const QImage image = Paint(g, QSize(4, 768));
    for (int i = 0; i < 256; ++i) {
      QCOMPARE(image.pixel(0, 3 * i), image.pixel(0, 3 * i + 2));
      QCOMPARE(QColor(image.pixel(0, 3 * i)), g.BandColor(i));
    }
  }

  // A falling channel must round toward zero, not down: 10 - 10*1/255 is 10.
  void channelsTruncateTowardZero() {
    TSmoothGradient g;
    g.SetStartColor(QColor(255, 0, 10));
    g.SetEndColor(QColor(0, 255, 0));
    QCOMPARE(g.BandColor(1), QColor(254, 1, 10));
    QCOMPARE(g.BandColor(128), QColor(127, 128, 5));
    QCOMPARE(g.BandColor(255), QColor(0, 255, 0));
  }

  void horizontalBandsRunAcross() {
    TSmoothGradient g;
    g.SetGradientStyle(arv::gsHorizontal);
    const QImage image = Paint(g, QSize(512, 9));
    for (int i = 0; i < 256; ++i) {
      const QColor expected(0, 0, 255 - 127 * i / 255);
      QCOMPARE(QColor(image.pixel(2 * i, 0)), expected);
      QCOMPARE(QColor(image.pixel(2 * i + 1, 8)), expected);
    }
  }

  void paintsOnScreenToo() {
    TSmoothGradient g;
    g.resize(64, 300);
    const QImage shot = g.grab().toImage();
    QCOMPARE(QColor(shot.pixel(10, 0)), QColor(0, 0, 255));
    QCOMPARE(QColor(shot.pixel(10, 299)), QColor(0, 0, 128));
  }
};

QTEST_MAIN(SmoothGradientTest)
#include "SmoothGradientTest.moc"
