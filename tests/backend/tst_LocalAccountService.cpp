#include <QTest>
class tst_LocalAccountService : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_LocalAccountService)
#include "tst_LocalAccountService.moc"
