#include "support/TestMain.h"
#include <QTest>
class tst_VideoRenderer : public QObject {
    Q_OBJECT
};
VESKO_GUI_TEST_MAIN(tst_VideoRenderer)
#include "tst_VideoRenderer.moc"
