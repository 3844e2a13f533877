#include "model/PostMedia.h"
#include "model/Project.h"
#include "model/SocialAccount.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_ModelEntities : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newProject();
    void hasProfile_data();
    void hasProfile();
    void mediaKindFallback_data();
    void mediaKindFallback();
    void newAccount();
};

void tst_ModelEntities::newProject()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Project a(u"Café"_s, u"Le bon grain"_s, u"☕"_s, u"AA5500"_s);
    Project b(u"Thé"_s, u""_s, u""_s, u"000000"_s);
    static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    QVERIFY2(uuid.match(a.cloudID()).hasMatch(), qPrintable(a.cloudID()));
    QVERIFY(uuid.match(b.cloudID()).hasMatch());
    QVERIFY(a.cloudID() != b.cloudID());
    QCOMPARE(a.name(), u"Café"_s);
    QCOMPARE(a.colorHex(), u"AA5500"_s);
    QVERIFY(a.createdAt() >= before.addMSecs(-1));
    QVERIFY(a.summary().isEmpty() && a.offering().isEmpty() && a.market().isEmpty() && a.websiteURL().isEmpty());
    QVERIFY(a.posts().isEmpty() && a.accounts().isEmpty());
}

void tst_ModelEntities::hasProfile_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("expected");
    QTest::newRow("19 letters padded") << u"  \n abcdefghijklmnopqrs \n\t"_s << false;
    QTest::newRow("20 letters") << u"abcdefghijklmnopqrst"_s << true;
    QTest::newRow("20 spaces") << QString(20, u' ') << false;
    QTest::newRow("19 accented, decomposed") << QString(19, u'e').replace(u"e"_s, u"e\u0301"_s) << false;
    QTest::newRow("20 emoji with modifiers") << QString(u"👍🏽"_s).repeated(20) << true;
    QTest::newRow("19 flags") << QString(u"🇫🇷"_s).repeated(19) << false;
}

void tst_ModelEntities::hasProfile()
{
    QFETCH(QString, summary);
    QFETCH(bool, expected);
    Project p(u"P"_s, u""_s, u""_s, u"000000"_s);
    p.setSummary(summary);
    QCOMPARE(p.hasProfile(), expected);
}

void tst_ModelEntities::mediaKindFallback_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<MediaKind>("expected");
    QTest::newRow("video") << u"video"_s << MediaKind::video;
    QTest::newRow("image") << u"image"_s << MediaKind::image;
    QTest::newRow("Video") << u"Video"_s << MediaKind::image;
    QTest::newRow("empty") << QString() << MediaKind::image;
}

void tst_ModelEntities::mediaKindFallback()
{
    QFETCH(QString, raw);
    QFETCH(MediaKind, expected);
    PostMedia m(QByteArray("x"), u"image/png"_s, MediaKind::video, QString());
    QCOMPARE(m.kindRaw(), u"video"_s);
    QVERIFY(!m.remoteURL());
    m.setKindRaw(raw);
    QCOMPARE(m.kind(), expected);
}

void tst_ModelEntities::newAccount()
{
    SocialAccount a(SocialPlatform::instagram, u"Ma page"_s, u"178"_s, u"social.meta.page.42"_s);
    QCOMPARE(a.platform(), SocialPlatform::instagram);
    QCOMPARE(a.platformRaw(), u"instagram"_s);
    QVERIFY(!a.avatarURL() && !a.linkedPageID() && !a.cloudSyncedAt());
    QVERIFY(a.connectedAt().isValid());
    a.setAvatarURL(QUrl(u"https://cdn.example.com/a.png"_s));
    QCOMPARE(a.avatarURL(), QUrl(u"https://cdn.example.com/a.png"_s));
    a.setPlatformRaw(u"instagram "_s);
    QCOMPARE(a.platform(), SocialPlatform::facebook);
}

QTEST_GUILESS_MAIN(tst_ModelEntities)
#include "tst_ModelEntities.moc"
