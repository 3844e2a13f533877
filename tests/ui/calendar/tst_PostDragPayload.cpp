// The drag payload of a post: it names a post of this store and nothing else, and reading is strict.
#include "model/Post.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/calendar/PostDragPayload.h"

#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

// Each test function gets a fresh in-memory store from init(), with one post to drag and one
// project whose identifier stands for a record of another kind.
class tst_PostDragPayload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void roundTrip();
    void refusals_data();
    void refusals();
    void onlyTheFirstItemCounts();
    void deletedPostIsRefused();

private:
    std::unique_ptr<ModelContext> context;
    Post *post = nullptr;
    Project *project = nullptr;
};

void tst_PostDragPayload::init()
{
    // Assigning a new store here, before every test, destroys the previous one, so a post deleted
    // in one test never reaches the next.
    context = ModelContext::openInMemory(veskoSchema());
    project = context->insert(std::make_unique<Project>(u"Atelier"_s, u""_s, u"🎨"_s, u"FF7A59"_s));
    post = context->insert(std::make_unique<Post>(u"Lancement"_s, u"Texte"_s, std::nullopt, PostStatus::draft));
}

void tst_PostDragPayload::roundTrip()
{
    // A valid payload is the prefix followed by a single line, and resolving it gives back the
    // very Post object the store holds, compared by pointer.
    const QString payload = PostDragPayload::make(*post);
    QVERIFY(payload.startsWith(u"vesko-post:"_s));
    QVERIFY(!payload.contains(u'\n'));
    QCOMPARE(PostDragPayload::resolve({payload}, *context), post);
}

void tst_PostDragPayload::refusals_data()
{
    // Each kind is either a keyword that refusals() turns into a crafted item, or, when it matches
    // no keyword, the item used as is, as for the bare prefix and the plain word.
    QTest::addColumn<QString>("kind");
    QTest::addRow("empty prefix only") << u"vesko-post:"_s;
    QTest::addRow("capital prefix") << u"capital"_s;
    QTest::addRow("no prefix") << u"bare"_s;
    QTest::addRow("plain text from elsewhere") << u"Bonjour"_s;
    QTest::addRow("wrapped Base64") << u"wrapped"_s;
    QTest::addRow("trailing newline") << u"newline"_s;
    QTest::addRow("missing padding") << u"unpadded"_s;
    QTest::addRow("character outside the alphabet") << u"urlsafe"_s;
    QTest::addRow("not an identifier") << u"garbage"_s;
    QTest::addRow("another store") << u"otherStore"_s;
    QTest::addRow("another kind of record") << u"project"_s;
}

void tst_PostDragPayload::refusals()
{
    QFETCH(QString, kind);
    const QString good = PostDragPayload::make(*post);
    // The encoded part after the prefix, which the cases below move, split or extend.
    const QString body = good.mid(PostDragPayload::prefix.size());
    QString item = kind;
    if (kind == u"capital")
        item = u"VESKO-POST:"_s + body;
    else if (kind == u"bare")
        item = body;
    else if (kind == u"wrapped")
        item = PostDragPayload::prefix + body.left(20) + u"\n"_s + body.mid(20);
    else if (kind == u"newline")
        item = good + u"\n"_s;
    else if (kind == u"unpadded") {
        // An identifier whose Base64 needs padding, written without it.
        const PersistentIdentifier id(context->storeID(), Post::entityDescriptor().name, 12);
        // With primary key 12 the payload ends in padding, as the next check asserts; every '=' is
        // then stripped from the end.
        QString padded = PostDragPayload::make(id);
        QVERIFY(padded.endsWith(u'='));
        while (padded.endsWith(u'='))
            padded.chop(1);
        item = padded;
    } else if (kind == u"urlsafe") {
        item = good;
        // '_' belongs to the URL-safe Base64 alphabet but not the standard one, and the test
        // expects reading to refuse it in place of the third encoded character.
        item[PostDragPayload::prefix.size() + 2] = u'_';
    } else if (kind == u"garbage")
        item = PostDragPayload::prefix + QString::fromLatin1(QByteArray("bonjour").toBase64());
    else if (kind == u"otherStore")
        item = PostDragPayload::make(PersistentIdentifier(QUuid::createUuid(), Post::entityDescriptor().name,
                                                          post->persistentModelID().primaryKey()));
    else if (kind == u"project")
        item = PostDragPayload::make(project->persistentModelID());
    // A case that rebuilt the valid payload by mistake fails here rather than at the resolve
    // check.
    QVERIFY(item != good);
    QCOMPARE(PostDragPayload::resolve({item}, *context), nullptr);
}

void tst_PostDragPayload::onlyTheFirstItemCounts()
{
    const QString good = PostDragPayload::make(*post);
    // Only the first item is read: a valid payload in second place is ignored, a valid first item
    // wins over text after it, and an empty list gives null.
    QCOMPARE(PostDragPayload::resolve({u"texte"_s, good}, *context), nullptr);
    QCOMPARE(PostDragPayload::resolve({good, u"texte"_s}, *context), post);
    QCOMPARE(PostDragPayload::resolve({}, *context), nullptr);
}

void tst_PostDragPayload::deletedPostIsRefused()
{
    const QString good = PostDragPayload::make(*post);
    // The payload still decodes, so the null shows that resolve looks the post up in the store
    // rather than trusting the identifier.
    context->deleteObject(post);
    QCOMPARE(PostDragPayload::resolve({good}, *context), nullptr);
}

VESKO_TEST_MAIN(tst_PostDragPayload)
#include "tst_PostDragPayload.moc"
