/*
 * Checks the model classes on their own, without any store: a new project or account gets its
 * identifiers and defaults, hasProfile decides from the summary text, and raw kind and platform
 * strings fall back when they don't match. The last test ties each schema entity to its class's
 * Field and Relation enumerations, so that the order of the descriptor's fields and relations and
 * the order of the enumeration keys cannot drift apart.
 */
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/VideoRender.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QMetaEnum>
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
    void descriptorMatchesEnumerations_data();
    void descriptorMatchesEnumerations();
};

void tst_ModelEntities::newProject()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Project a(u"Café"_s, u"Le bon grain"_s, u"☕"_s, u"AA5500"_s);
    Project b(u"Thé"_s, u""_s, u""_s, u"000000"_s);
    // The cloudID is expected in lowercase, hyphenated UUID form, and two projects made one after
    // the other must get different IDs.
    static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    QVERIFY2(uuid.match(a.cloudID()).hasMatch(), qPrintable(a.cloudID()));
    QVERIFY(uuid.match(b.cloudID()).hasMatch());
    QVERIFY(a.cloudID() != b.cloudID());
    QCOMPARE(a.name(), u"Café"_s);
    QCOMPARE(a.colorHex(), u"AA5500"_s);
    // One millisecond of slack between the two clock reads keeps the check from failing on
    // rounding.
    QVERIFY(a.createdAt() >= before.addMSecs(-1));
    QVERIFY(a.summary().isEmpty() && a.offering().isEmpty() && a.market().isEmpty() && a.websiteURL().isEmpty());
    QVERIFY(a.posts().isEmpty() && a.accounts().isEmpty());
}

void tst_ModelEntities::hasProfile_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("expected");
    // From these rows, surrounding whitespace is not counted, 20 characters is the threshold, and
    // a base letter with a combining accent, an emoji with a skin-tone modifier and a flag each
    // count as one character.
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
    // The raw value is matched case-sensitively, so "Video" and an empty string both fall back to
    // image.
    QTest::newRow("Video") << u"Video"_s << MediaKind::image;
    QTest::newRow("empty") << QString() << MediaKind::image;
}

void tst_ModelEntities::mediaKindFallback()
{
    QFETCH(QString, raw);
    QFETCH(MediaKind, expected);
    PostMedia m(QByteArray("x"), u"image/png"_s, MediaKind::video, QString());
    // The constructor stores the kind as its raw string, and a new medium has no remote URL.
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
    // The trailing space stops the value from matching "instagram", so platform() is expected to
    // fall back to facebook.
    a.setPlatformRaw(u"instagram "_s);
    QCOMPARE(a.platform(), SocialPlatform::facebook);
}

// Each model class reads its values by the position its Field and Relation enumerations give; a name added to the
// enumeration at another place than in the descriptor would read and write the wrong column. The enumerations
// name each field after it, capitalised, and each relationship the same way, or with "Relation" appended when the
// name would clash with a class name.
void tst_ModelEntities::descriptorMatchesEnumerations_data()
{
    QTest::addColumn<const EntityDescriptor *>("entity");
    QTest::addColumn<const QMetaObject *>("meta");
    const QList<const QMetaObject *> classes{
        &BrandAsset::staticMetaObject,    &BrandKit::staticMetaObject,    &Post::staticMetaObject,
        &PostMedia::staticMetaObject,     &PostVariant::staticMetaObject, &Project::staticMetaObject,
        &SocialAccount::staticMetaObject, &VideoRender::staticMetaObject,
    };
    for (const EntityDescriptor *e : veskoSchema().entities()) {
        const QMetaObject *meta = nullptr;
        for (const QMetaObject *m : classes) {
            // A class is matched by its qualified name "vesko::" plus the entity name. An entity
            // with no class in the list keeps a null meta, which fails the row at once.
            if (QString::fromLatin1(m->className()) == u"vesko::"_s + e->name)
                meta = m;
        }
        QTest::newRow(qPrintable(e->name)) << e << meta;
    }
}

void tst_ModelEntities::descriptorMatchesEnumerations()
{
    QFETCH(const EntityDescriptor *, entity);
    QFETCH(const QMetaObject *, meta);
    QVERIFY2(meta, "every class of the schema has its enumerations checked here");

    auto namesOf = [meta](const char *enumeration) {
        QStringList names;
        const int index = meta->indexOfEnumerator(enumeration);
        // A class without the enumeration gives an empty list, so it passes only when the
        // descriptor has no entries of that sort.
        if (index < 0)
            return names;
        const QMetaEnum e = meta->enumerator(index);
        for (int i = 0; i < e.keyCount(); ++i) {
            // Keys must carry the values 0, 1, 2 and so on, because the value is the position that
            // is read. A gap returns a single marker string, which cannot equal any list of
            // descriptor names.
            if (e.value(i) != i)
                return QStringList{u"(value %1 out of order)"_s.arg(e.value(i))};
            QString name = QString::fromLatin1(e.key(i));
            // Only Relation keys lose the suffix, and only when something is left after it: a key
            // "PostsRelation" becomes "Posts" here and "posts" after the next line.
            if (name.endsWith(u"Relation"_s) && name.size() > 8 && qstrcmp(enumeration, "Relation") == 0)
                name.chop(8);
            name[0] = name[0].toLower();
            names.append(name);
        }
        return names;
    };
    QStringList fields, relations;
    for (const FieldDescriptor &f : entity->fields)
        fields.append(f.name);
    for (const RelationDescriptor &r : entity->relations)
        relations.append(r.name);
    QCOMPARE(namesOf("Field"), fields);
    QCOMPARE(namesOf("Relation"), relations);
}

VESKO_TEST_MAIN(tst_ModelEntities)
#include "tst_ModelEntities.moc"
