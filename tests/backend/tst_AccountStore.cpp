#include <QTest>
class tst_AccountStore : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_AccountStore)
#include "tst_AccountStore.moc"
