#include <QtTest>
class BitmapFileTest : public QObject { Q_OBJECT };
QTEST_MAIN(BitmapFileTest)
#include "BitmapFileTest.moc"
