#include <QTest>
class tst_MediaUploader : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_MediaUploader)
#include "tst_MediaUploader.moc"
