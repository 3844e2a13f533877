#include <QTest>
class tst_KeychainStore : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_KeychainStore)
#include "tst_KeychainStore.moc"
