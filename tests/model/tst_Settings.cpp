// Writes that must be on disk before a request leaves: setValueSynced() and removeSynced() return once the file
// holds the change; when it cannot (its path taken by a folder, its folder impossible to make), they throw the
// store's French error, naming the settings file, and the key reads as before, and once the file can be written again
// the next write is confirmed although QSettings itself keeps reporting its first error.
#include "model/Settings.h"
#include "model/store/StoreError.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// The French text of the StoreError `write` throws, or "<written>".
QString outcome(const std::function<void()> &write)
{
    try {
        write();
    } catch (const StoreError &error) {
        return error.kind() == StoreError::Kind::settingsNotSaved ? error.message() : u"<other kind>"_s;
    }
    return u"<written>"_s;
}

} // namespace

class tst_Settings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void syncedWritesReachTheFile();
    void blockedWriteLeavesTheKeyAsItWas_data();
    void blockedWriteLeavesTheKeyAsItWas();
    void writeAfterAFailureIsConfirmed();
    void missingFolderThatCannotBeMade();
};

void tst_Settings::syncedWritesReachTheFile()
{
    TemporarySettings file;
    Settings settings(file.settings());
    settings.setValue(u"vesko.test.lazy"_s, u"later"_s);
    settings.setValueSynced(u"vesko.test.kept"_s, u"held-1"_s);
    // Pending values go along.
    QVERIFY2(file.fileText().contains("held-1"), file.fileText().constData());
    QVERIFY2(file.fileText().contains("later"), file.fileText().constData());
    settings.removeSynced(u"vesko.test.kept"_s);
    QVERIFY2(!file.fileText().contains("held-1"), file.fileText().constData());
}

void tst_Settings::blockedWriteLeavesTheKeyAsItWas_data()
{
    QTest::addColumn<bool>("removal");
    QTest::addColumn<bool>("existed");
    QTest::newRow("new key") << false << false;
    QTest::newRow("changed key") << false << true;
    QTest::newRow("removed key") << true << true;
}

void tst_Settings::blockedWriteLeavesTheKeyAsItWas()
{
    QFETCH(bool, removal);
    QFETCH(bool, existed);
    TemporarySettings file;
    Settings settings(file.settings());
    const QString key = u"vesko.test.kept"_s;
    if (existed)
        settings.setValueSynced(key, u"before"_s);

    file.blockWrites();
    const QString message = outcome([&] {
        if (removal)
            settings.removeSynced(key);
        else
            settings.setValueSynced(key, u"after"_s);
    });
    QCOMPARE(message, u"Impossible d'enregistrer les réglages dans le fichier « %1 » : le chemin désigne un dossier, "
                      u"pas un fichier. Les réglages déjà enregistrés sont intacts."_s.arg(file.fileName()));
    QCOMPARE(settings.contains(key), existed);
    QCOMPARE(settings.text(key), existed ? u"before"_s : QString());

    // Written later, the file holds what it held: the failed change is not left pending.
    file.allowWrites();
    settings.sync();
    QVERIFY2(!file.fileText().contains("after"), file.fileText().constData());
    QCOMPARE(file.fileText().contains("before"), existed);
}

void tst_Settings::writeAfterAFailureIsConfirmed()
{
    TemporarySettings file;
    Settings settings(file.settings());
    file.blockWrites();
    settings.setValue(u"vesko.test.lazy"_s, u"later"_s);
    settings.sync();
    QCOMPARE(file.settings().status(), QSettings::AccessError);
    QVERIFY(outcome([&] { settings.setValueSynced(u"vesko.test.kept"_s, u"first"_s); }) != u"<written>"_s);

    file.allowWrites();
    QCOMPARE(outcome([&] { settings.setValueSynced(u"vesko.test.kept"_s, u"second"_s); }), u"<written>"_s);
    QVERIFY2(file.fileText().contains("second"), file.fileText().constData());
    QVERIFY2(file.fileText().contains("later"), file.fileText().constData());

    // And the next failure is seen again.
    file.blockWrites();
    QVERIFY(outcome([&] { settings.setValueSynced(u"vesko.test.kept"_s, u"third"_s); }) != u"<written>"_s);
    QCOMPARE(settings.text(u"vesko.test.kept"_s), u"second"_s);
}

void tst_Settings::missingFolderThatCannotBeMade()
{
    // The settings' folder would go where a file is: it cannot be made, by root either.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"config"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings backing(dir.filePath(u"config/settings.ini"_s), QSettings::IniFormat);
    Settings settings(backing);
    QCOMPARE(outcome([&] { settings.setValueSynced(u"vesko.test.kept"_s, 1); }),
             u"Impossible d'enregistrer les réglages dans le fichier « %1 » : le fichier ne peut pas être ouvert ou "
             u"créé (dossier absent ou en lecture seule). Les réglages déjà enregistrés sont intacts."_s.arg(
                 dir.filePath(u"config/settings.ini"_s)));
    QVERIFY(!settings.contains(u"vesko.test.kept"_s));

    QVERIFY(QFile::remove(dir.filePath(u"config"_s)));
    QCOMPARE(outcome([&] { settings.setValueSynced(u"vesko.test.kept"_s, 2); }), u"<written>"_s);
    QVERIFY(QFile::exists(dir.filePath(u"config/settings.ini"_s)));
}

VESKO_TEST_MAIN(tst_Settings)
#include "tst_Settings.moc"
