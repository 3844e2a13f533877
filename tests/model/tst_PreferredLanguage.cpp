/*
 * Checks how the code and display name of the preferred language are chosen from a list of
 * interface languages, and that the overloads taking no list follow the default QLocale.
 */
#include "model/PreferredLanguage.h"
#include "support/TestMain.h"

#include <QLocale>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_PreferredLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromInterfaceLanguages_data();
    void fromInterfaceLanguages();
    void followsTheLocaleSettings();
};

void tst_PreferredLanguage::fromInterfaceLanguages_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    // An empty list falls back to fr and français.
    QTest::newRow("nothing") << QStringList() << u"fr"_s << u"français"_s;
    QTest::newRow("fr") << QStringList{u"fr"_s} << u"fr"_s << u"français"_s;
    // Only the first entry counts; its region leaves the code but stays in the name, as for pt-BR.
    QTest::newRow("pt-BR then fr") << QStringList{u"pt-BR"_s, u"fr"_s} << u"pt"_s << u"português do Brasil"_s;
    QTest::newRow("en_GB") << QStringList{u"en_GB"_s} << u"en"_s << u"English"_s;
    // Case and the separator, '-' or '_', do not change the match.
    QTest::newRow("upper case") << QStringList{u"DE-at"_s} << u"de"_s << u"Deutsch"_s;
    QTest::newRow("es") << QStringList{u"es-419"_s} << u"es"_s << u"español"_s;
    QTest::newRow("it") << QStringList{u"it"_s} << u"it"_s << u"italiano"_s;
    QTest::newRow("nl") << QStringList{u"nl-BE"_s} << u"nl"_s << u"Nederlands"_s;
    // A first language with no match falls back to fr even though a later one, en, would match.
    QTest::newRow("ja then en: only the first counts") << QStringList{u"ja"_s, u"en"_s} << u"fr"_s << u"français"_s;
    QTest::newRow("C locale") << QStringList{u"C"_s} << u"fr"_s << u"français"_s;
}

void tst_PreferredLanguage::fromInterfaceLanguages()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(preferredLanguageCode(languages), code);
    QCOMPARE(preferredLanguageName(languages), name);
}

void tst_PreferredLanguage::followsTheLocaleSettings()
{
    // The default locale is kept here and set back at the end, so code run afterwards sees it as
    // it was.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QCOMPARE(preferredLanguageName(), u"português do Brasil"_s);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QCOMPARE(preferredLanguageCode(), u"fr"_s);
    QLocale::setDefault(before);
}

VESKO_TEST_MAIN(tst_PreferredLanguage)
#include "tst_PreferredLanguage.moc"
