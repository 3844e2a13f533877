#include <QTest>
class tst_UsageEvents : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_UsageEvents)
#include "tst_UsageEvents.moc"
