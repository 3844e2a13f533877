#include "assistant/TextFolding.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_TextFolding : public QObject {
    Q_OBJECT
private slots:
    void smoke() { QCOMPARE(wholeWordRanges(u"demain"_s, u"Demain"_s).size(), 1); }
};

QTEST_GUILESS_MAIN(tst_TextFolding)
#include "tst_TextFolding.moc"
