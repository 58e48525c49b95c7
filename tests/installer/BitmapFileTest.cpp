/*
 * Checks how bitmap files are loaded and drawn, using files built in memory instead of stored
 * fixtures. Bitmap24 and Bitmap32 produce well-formed bytes, and the failure cases cut or patch
 * them. Write puts the bytes on disk, and the path it returns goes to LoadBitmapFile or to
 * TForm2's LoadPicture. Each Write replaces the same file, so a returned path stands for its bytes
 * only until the next call.
 */
#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "installer/qt/BitmapFile.h"
#include "installer/qt/Unit2.h"

namespace {

// A bottom-up 24-bit bitmap, every pixel `color`, built byte by byte the way
// the format lays it out.
QByteArray Bitmap24(int width, int height, QRgb color) {
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16, 7
  // pixels take 21 and are stored as 24.
  const int stride = (width * 3 + 3) & ~3;
  QByteArray pixels;
  for (int y = 0; y < height; ++y) {
    QByteArray row;
    for (int x = 0; x < width; ++x) {
      row += char(qBlue(color));
      row += char(qGreen(color));
      row += char(qRed(color));
    }
    pixels += row.leftJustified(stride, '\0');
  }
  auto le32 = [](qint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, b.data()); return b; };
  auto le16 = [](qint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, b.data()); return b; };
  // The pixels start at 54, behind the 14-byte file header and the 40-byte info header. A 5 x 3
  // picture has 3 * 16 = 48 pixel bytes, so its file size is 102.
  QByteArray bmp = "BM" + le32(54 + pixels.size()) + le32(0) + le32(54);
  bmp += le32(40) + le32(width) + le32(height) + le16(1) + le16(24) + le32(0) +
         le32(pixels.size()) + le32(2835) + le32(2835) + le32(0) + le32(0);
  return bmp + pixels;
}

// A bottom-up 32-bit bitmap, every pixel `color` with the fourth byte
// `alpha`: with the plain 40-byte header, or with the 124-byte header whose
// masks name that byte as alpha.
QByteArray Bitmap32(int width, int height, QRgb color, quint8 alpha, bool alphaMask) {
  auto le32 = [](quint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, b.data()); return b; };
  auto le16 = [](quint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, b.data()); return b; };
  QByteArray pixels;
  // Four bytes per pixel already end each row on a four-byte boundary, so no padding is needed.
  for (int i = 0; i < width * height; ++i) {
    pixels += char(qBlue(color));
    pixels += char(qGreen(color));
    pixels += char(qRed(color));
    pixels += char(alpha);
  }
  const quint32 infoSize = alphaMask ? 124 : 40;
  QByteArray info = le32(infoSize) + le32(width) + le32(height) + le16(1) + le16(32) +
                    le32(alphaMask ? 3 : 0) + le32(pixels.size()) + le32(2835) + le32(2835) + le32(0) + le32(0);
  if (alphaMask) {
    // Masks for red, green, blue and alpha, in that order. Read as a little-endian number, the
    // bytes written above form 0xAARRGGBB, which these masks pick apart.
    info += le32(0x00FF0000) + le32(0x0000FF00) + le32(0x000000FF) + le32(0xFF000000);
    info += le32(0x73524742);  // sRGB
    // The 64 zero bytes fill the header up: 40 + 16 for the masks + 4 for the colour space + 64 =
    // 124.
    info += QByteArray(36 + 12 + 16, '\0');
  }
  const quint32 bitsAt = 14 + infoSize;
  return "BM" + le32(bitsAt + pixels.size()) + le32(0) + le32(bitsAt) + info + pixels;
}

// Overwrites size bytes at offset at with the low bytes of value, little-endian, and keeps the
// length. Two-byte fields need size 2, or the field behind them would be overwritten too.
QByteArray Patched(QByteArray bytes, int at, qint32 value, int size = 4) {
  QByteArray v(4, '\0');
  qToLittleEndian(value, v.data());
  bytes.replace(at, size, v.left(size));
  return bytes;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot named without it, which then runs once per row.
class BitmapFileTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  std::string Write(const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("setup.bmp"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the fixture");
    f.write(bytes);
    return path.toStdString();
  }

  // Returns the message of the failure, or a null string when the load succeeds, which matches
  // none of the expected messages.
  static QString FailureOf(const std::string& path) {
    try {
      arv::LoadBitmapFile(path);
    } catch (const arv::EBackupError& e) {
      return QString::fromStdString(e.what());
    }
    return QString();
  }

 private slots:
  void reads24BitBitmaps() {
    const QImage image = arv::LoadBitmapFile(Write(Bitmap24(5, 3, qRgb(10, 200, 30))));
    QCOMPARE(image.size(), QSize(5, 3));
    QCOMPARE(image.pixel(4, 2), qRgb(10, 200, 30));
  }

  // The fourth byte of a 32-bit pixel never lets the background through.
  void picturesAreDrawnOpaque_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("40-byte header, alpha 0") << Bitmap32(4, 2, qRgb(200, 10, 20), 0, false);
    QTest::newRow("alpha mask, alpha 0") << Bitmap32(4, 2, qRgb(200, 10, 20), 0, true);
    QTest::newRow("alpha mask, alpha 128") << Bitmap32(4, 2, qRgb(200, 10, 20), 128, true);
    QTest::newRow("alpha mask, alpha 255") << Bitmap32(4, 2, qRgb(200, 10, 20), 255, true);
  }
  void picturesAreDrawnOpaque() {
    QFETCH(QByteArray, bytes);
    arv::TForm2 form;
    form.LoadPicture(Write(bytes));
    QCOMPARE(form.Image1->size(), QSize(4, 2));
    // The canvas is larger than the 4 x 2 picture and green, so a pixel drawn with transparency
    // would show as a green tint.
    QImage drawn(6, 4, QImage::Format_RGB32);
    drawn.fill(qRgb(0, 255, 0));
    QPainter painter(&drawn);
    form.Image1->paint(painter);
    painter.end();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) QCOMPARE(QColor(drawn.pixel(x, y)), QColor(200, 10, 20));
    QCOMPARE(QColor(drawn.pixel(4, 0)), QColor(0, 255, 0));  // beyond the picture: what lies behind
  }

  void emptyFileIsAnEmptyPicture() {
    // A file of zero bytes gives a null image and no exception, unlike the one-byte file among the
    // failures.
    QVERIFY(arv::LoadBitmapFile(Write(QByteArray())).isNull());
  }

  void failures_data() {
    // 7 x 4 pixels with 24-byte rows: 96 pixel bytes, 150 bytes in all. The patched rows below
    // count from these numbers.
    const QByteArray good = Bitmap24(7, 4, qRgb(1, 2, 3));
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Bitmap image is not valid");
    const QString shortRead = QStringLiteral("Stream read error");
    QTest::newRow("no BM signature") << QByteArray("GIF89a").append(good.mid(6)) << invalid;
    QTest::newRow("one byte") << QByteArray("B") << invalid;
    QTest::newRow("signature only") << QByteArray("BM") << shortRead;
    QTest::newRow("cut in the file header") << good.left(10) << shortRead;
    QTest::newRow("cut in the info header") << good.left(30) << shortRead;
    QTest::newRow("cut in the pixels") << good.left(good.size() - 1) << shortRead;
    QTest::newRow("file size beyond the end") << Patched(good, 2, good.size() + 1) << shortRead;
    // Moves the start of the pixels from 54 to 60, so the 96 bytes would end at 156, past the
    // file's 150.
    QTest::newRow("pixels beyond the end") << Patched(good, 10, 60) << shortRead;
    // A height of 5 asks for 5 * 24 = 120 pixel bytes where 96 are present.
    QTest::newRow("taller than its pixels") << Patched(good, 22, 5) << shortRead;
    QTest::newRow("info header too small") << Patched(good, 14, 8) << invalid;
    QTest::newRow("7 bits per pixel") << Patched(good, 28, 7, 2) << invalid;
    QTest::newRow("zero width") << Patched(good, 18, 0) << invalid;
    QTest::newRow("zero height") << Patched(good, 22, 0) << invalid;
  }

  void failures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QCOMPARE(FailureOf(Write(bytes)), message);
  }

  void unopenableFilesNameThePathAndReason() {
    const std::string missing = dir.filePath(QStringLiteral("absent.bmp")).toStdString();
    QCOMPARE(FailureOf(missing), QStringLiteral("Cannot open file \"%1\". No such file or directory")
                                     .arg(QString::fromStdString(missing)));
    // A folder exists but can't be read as a file, so the message must carry a different reason
    // from that of the missing file.
    const std::string folder = dir.path().toStdString();
    QCOMPARE(FailureOf(folder), QStringLiteral("Cannot open file \"%1\". Is a directory")
                                    .arg(QString::fromStdString(folder)));
  }

  // The background window keeps its current picture when a load fails, and
  // takes the size of a picture it is given.
  void backgroundWindowLoadsIntoImage1() {
    arv::TForm2 form;
    QVERIFY(form.Image1->Picture().isNull());
    form.LoadPicture(Write(Bitmap24(40, 20, qRgb(200, 0, 0))));
    QCOMPARE(form.Image1->size(), QSize(40, 20));
    QCOMPARE(form.Image1->pos(), QPoint(16, 16));
    // The red picture loaded before gives the failed load something to lose; its size is checked
    // again afterwards. The empty file that follows is no failure and does clear the picture.
    QVERIFY_THROWS_EXCEPTION(arv::EInvalidGraphic, form.LoadPicture(Write("BX")));
    QCOMPARE(form.Image1->Picture().size(), QSize(40, 20));
    form.LoadPicture(Write(QByteArray()));
    QVERIFY(form.Image1->Picture().isNull());
  }
};

// The form is a widget and needs a QApplication, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(BitmapFileTest)
#include "BitmapFileTest.moc"
