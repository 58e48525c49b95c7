#include <QImage>
#include <QPainter>
#include <QtTest>

#include "installer/qt/Fonts.h"
#include "installer/qt/Gauge.h"

using arv::TGauge;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kNavy = qRgb(0, 0, 128);
const QRgb kOnNavy = qRgb(255, 255, 127);

QImage Paint(TGauge& g) {
  QImage image(g.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  g.paint(painter);
  return image;
}

// The columns where row y differs from the plain bar-and-ground picture.
QRect TextBounds(const QImage& image, int barEnd) {
  QRect bounds;
  for (int y = 1; y < image.height() - 1; ++y) {
    for (int x = 1; x < image.width() - 1; ++x) {
      const QRgb ground = x < barEnd ? kNavy : kWhite;
      if (image.pixel(x, y) != ground) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

}  // namespace

class GaugeTest : public QObject {
  Q_OBJECT

 private slots:
  void defaults() {
    TGauge g;
    QCOMPARE(g.Progress(), 0);
    QCOMPARE(g.MinValue(), 0);
    QCOMPARE(g.MaxValue(), 100);
    QCOMPARE(g.ForeColor(), QColor(kNavy));
    QCOMPARE(g.BackColor(), QColor(kWhite));
    QVERIFY(g.ShowText());
  }

  void look_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("percent");
    QTest::newRow("0: empty bar") << 0 << 0;
    QTest::newRow("37") << 37 << 37;
    QTest::newRow("50") << 50 << 50;
    QTest::newRow("99") << 99 << 99;
    QTest::newRow("100: full bar") << 100 << 100;
    QTest::newRow("above the range shows 100") << 250 << 100;
    QTest::newRow("below the range shows 0") << -7 << 0;
  }

  // The progress window's gauge, 222 x 16: frame, bar of (W-1)*P/100 pixels
  // kept inside the frame, and the percentage centred over both.
  void look() {
    QFETCH(int, value);
    QFETCH(int, percent);
    TGauge g;
    g.resize(222, 16);
    g.setFont(arv::SansFont(11));
    g.SetProgress(value);
    QCOMPARE(g.Progress(), percent);
    QCOMPARE(g.PercentDone(), percent);
    const QImage image = Paint(g);

    for (int x = 0; x < 222; ++x) {
      QCOMPARE(image.pixel(x, 0), kBlack);
      QCOMPARE(image.pixel(x, 15), kBlack);
    }
    for (int y = 0; y < 16; ++y) {
      QCOMPARE(image.pixel(0, y), kBlack);
      QCOMPARE(image.pixel(221, y), kBlack);
    }
    // The text stays clear of the first inner row, which shows the bar alone.
    const int barEnd = 1 + std::min(221 * percent / 100, 220);
    for (int x = 1; x < 221; ++x) QCOMPARE(image.pixel(x, 1), x < barEnd ? kNavy : kWhite);

    const QRect text = TextBounds(image, barEnd);
    QVERIFY(!text.isEmpty());
    const QString expected = QString::number(percent) + QLatin1Char('%');
    const int advance = QFontMetrics(g.font()).horizontalAdvance(expected);
    QVERIFY2(std::abs(text.width() - advance) <= 3,
             qPrintable(QString("text %1 px wide, \"%2\" is %3").arg(text.width()).arg(expected).arg(advance)));
    QVERIFY(std::abs((text.left() + text.right() + 1) - 222) <= 3);  // centred
  }

  // A digit on the end of the bar: the part over navy is its inverse
  // RGB(255,255,127), the part over white is black, and neither colour
  // crosses to the other side.
  void textTakesTheInverseOfWhatIsBeneath() {
    TGauge g;
    g.resize(200, 60);
    g.setFont(arv::SansFont(40, true));
    g.SetProgress(50);
    const QImage image = Paint(g);
    const int barEnd = 1 + 199 * 50 / 100;
    const QRect text = TextBounds(image, barEnd);
    QVERIFY(text.left() < barEnd && text.right() >= barEnd);

    bool inverseOverNavy = false, blackOverWhite = false;
    for (int y = text.top(); y <= text.bottom(); ++y) {
      for (int x = text.left(); x <= text.right(); ++x) {
        const QRgb c = image.pixel(x, y);
        if (x < barEnd) {
          QVERIFY(c != kBlack && c != kWhite);
          inverseOverNavy |= c == kOnNavy;
        } else {
          QVERIFY(c != kOnNavy && c != kNavy);
          blackOverWhite |= c == kBlack;
        }
      }
    }
    QVERIFY(inverseOverNavy);
    QVERIFY(blackOverWhite);
    // The straddling digit shows on both sides of the bar's end.
    bool leftOfEnd = false, rightOfEnd = false;
    for (int y = text.top(); y <= text.bottom(); ++y) {
      leftOfEnd |= image.pixel(barEnd - 1, y) != kNavy;
      rightOfEnd |= image.pixel(barEnd, y) != kWhite;
    }
    QVERIFY(leftOfEnd && rightOfEnd);
  }

  void emptyRangeShowsZero() {
    TGauge g;
    g.SetMaxValue(0);
    g.SetProgress(5);
    QCOMPARE(g.Progress(), 0);
    QCOMPARE(g.PercentDone(), 0);
  }

  void percentOfAWiderRange() {
    TGauge g;
    g.SetMinValue(-1000);
    g.SetMaxValue(1000);
    g.SetProgress(1);
    QCOMPARE(g.PercentDone(), 50);
    g.SetProgress(-1000);
    QCOMPARE(g.PercentDone(), 0);
  }

  // A visible gauge redraws at once, inside SetProgress, and only when the
  // whole percentage shown changes.
  void redrawsOnlyWhenThePercentageChanges() {
    TGauge g;
    g.resize(222, 16);
    g.SetMaxValue(1000);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QTRY_VERIFY(g.PaintCount() > 0);
    QCoreApplication::processEvents();
    int painted = g.PaintCount();

    g.SetProgress(0);  // unchanged value
    QCoreApplication::processEvents();
    QCOMPARE(g.PaintCount(), painted);

    g.SetProgress(9);  // 0.9%: value stored, percentage still 0
    QCoreApplication::processEvents();
    QCOMPARE(g.Progress(), 9);
    QCOMPARE(g.PaintCount(), painted);

    g.SetProgress(10);  // 1%
    QCOMPARE(g.PaintCount(), painted + 1);  // synchronously, before any event loop
    g.SetProgress(10);
    QCoreApplication::processEvents();
    QCOMPARE(g.PaintCount(), painted + 1);

    g.SetProgress(5000);  // clamped to 1000
    QCOMPARE(g.PaintCount(), painted + 2);
    g.SetProgress(1000);
    QCoreApplication::processEvents();
    QCOMPARE(g.PaintCount(), painted + 2);
  }

  void hiddenGaugeStoresWithoutPainting() {
    TGauge g;
    g.resize(222, 16);
    g.SetProgress(40);
    QCOMPARE(g.Progress(), 40);
    QCOMPARE(g.PaintCount(), 0);
  }
};

QTEST_MAIN(GaugeTest)
#include "GaugeTest.moc"
