// Launch at login: the autostart entry is written and removed, Hidden=true reads as off, and a folder that cannot be
// written to gives a French error naming it.
#include "publishing/LaunchAtLogin.h"

#include "support/TestMain.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_LaunchAtLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesAndRemovesTheEntry();
    void hiddenEntryReadsAsOff();
    void unwritableFolderIsAnError();
};

void tst_LaunchAtLogin::writesAndRemovesTheEntry()
{
    QTemporaryDir dir;
    LaunchAtLogin login(dir.filePath(u"autostart"_s), u"\"/opt/vesko desk/veskodesk\""_s);
    QVERIFY(!login.isEnabled());
    login.setEnabled(true);
    QVERIFY(login.isEnabled());
    QFile file(login.entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(entry.contains("\nExec=\"/opt/vesko desk/veskodesk\"\n"));
    QVERIFY(entry.contains("\nType=Application\n"));
    login.setEnabled(false);
    QVERIFY(!QFile::exists(login.entryPath()));
    QVERIFY(!login.isEnabled());
    login.setEnabled(false); // nothing to remove: no error
}

void tst_LaunchAtLogin::hiddenEntryReadsAsOff()
{
    QTemporaryDir dir;
    LaunchAtLogin login(dir.path(), u"veskodesk"_s);
    QFile file(login.entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nHidden = true\n");
    file.close();
    QVERIFY(!login.isEnabled());
}

void tst_LaunchAtLogin::unwritableFolderIsAnError()
{
    QTemporaryDir dir;
    // A file where the folder should be.
    QFile blocker(dir.filePath(u"autostart"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LaunchAtLogin login(dir.filePath(u"autostart"_s), u"veskodesk"_s);
    try {
        login.setEnabled(true);
        QFAIL("expected an error");
    } catch (const LaunchAtLoginError &e) {
        QVERIFY2(e.message().contains(dir.filePath(u"autostart"_s)), qPrintable(e.message()));
    }
}

VESKO_GUI_TEST_MAIN(tst_LaunchAtLogin)
#include "tst_LaunchAtLogin.moc"
