#include <QTest>
class tst_VideoRender : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_VideoRender)
#include "tst_VideoRender.moc"
