#include <QtTest>
class Form3Test : public QObject { Q_OBJECT };
QTEST_MAIN(Form3Test)
#include "Form3Test.moc"
