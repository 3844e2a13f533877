/*
 * Checks a brand kit's default values, its completeness score out of twelve, the ordering of its
 * screenshot assets, and that large byte fields survive a save and reopen of an on-disk store.
 * Each completeness row starts from a default kit, applies one edit and compares the score with a
 * count of satisfied checks over 12. The store tests insert projects, kits and assets into a
 * context, link them, save, reopen and fetch them back, then delete owners and count what is left.
 */
#include "support/TemporaryStore.h"

#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_BrandKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newKitValues();
    void completeness_data();
    void completeness();
    void screenshotsKeepStableOrder();
    void bytesSurviveReopenAndGoWithOwners();
};

void tst_BrandKit::newKitValues()
{
    // Only the primary colour comes from the argument; every other value below is the kit's
    // default, and logo, dark logo and symbol start absent rather than empty.
    const auto kit = BrandKit::makeDefault(u"3366FF"_s);
    QCOMPARE(kit->primaryColorHex(), u"3366FF"_s);
    QCOMPARE(kit->secondaryColorHex(), u"FF7A59"_s);
    QCOMPARE(kit->accentColorHex(), u"FFD166"_s);
    QCOMPARE(kit->backgroundColorHex(), u"0F0F14"_s);
    QCOMPARE(kit->headlineFont(), u"SF Pro Display"_s);
    QCOMPARE(kit->bodyFont(), u"SF Pro Text"_s);
    QCOMPARE(kit->toneOfVoice(), u"Chaleureux, direct, sans jargon."_s);
    QCOMPARE(kit->emojiStyle(), u"light"_s);
    QVERIFY(!kit->logoData() && !kit->logoDarkData() && !kit->symbolData());
    QVERIFY(kit->hashtags().isEmpty() && kit->slogans().isEmpty() && kit->textColorHex().isEmpty());
    QVERIFY(kit->updatedAt().isValid());
    // A fresh kit already earns two of the twelve checks, fonts and tone of voice, as the font and
    // tone rows of completeness_data show when they drop to one.
    QCOMPARE(kit->completeness(), 2.0 / 12.0);
}

void tst_BrandKit::completeness_data()
{
    QTest::addColumn<std::function<void(BrandKit &)>>("edit");
    QTest::addColumn<int>("checks");
    using Edit = std::function<void(BrandKit &)>;
    // An empty byte array still counts: the logo check asks whether data is present, not whether
    // it has bytes, so the default 2 becomes 3.
    QTest::newRow("empty logo counts") << Edit([](BrandKit &k) { k.setLogoData(QByteArray()); }) << 3;
    // Replacing the default tone leaves only the font check: ten characters earn nothing and
    // eleven do, and the eleven-spaces row shows the text is not trimmed first.
    QTest::newRow("tone of 10 characters") << Edit([](BrandKit &k) { k.setToneOfVoice(u"0123456789"_s); }) << 1;
    QTest::newRow("tone of 11 characters") << Edit([](BrandKit &k) { k.setToneOfVoice(u"0123456789a"_s); }) << 2;
    QTest::newRow("tone of 11 spaces") << Edit([](BrandKit &k) { k.setToneOfVoice(QString(11, u' ')); }) << 2;
    // Ten waving hands with a skin tone are 20 code points and 40 UTF-16 units, yet the row
    // expects no credit, so the length is measured in neither unit.
    QTest::newRow("tone of 10 emoji with skin tones")
        << Edit([](BrandKit &k) { k.setToneOfVoice(QString(u"👋🏾"_s).repeated(10)); }) << 1;
    QTest::newRow("one font missing") << Edit([](BrandKit &k) { k.setBodyFont(QString()); }) << 1;
    // voiceDont on its own adds one check, from 2 to 3.
    QTest::newRow("voiceDont alone") << Edit([](BrandKit &k) { k.setVoiceDont({u"jargon"_s}); }) << 3;
    // Seven of these setters add one check each, giving 2 + 7 = 9; keywords add nothing, as their
    // value says.
    QTest::newRow("every list and text") << Edit([](BrandKit &k) {
        k.setAudienceDescription(u"PME"_s);
        k.setSlogans({u"a"_s});
        k.setPromoTexts({u"b"_s});
        k.setCallsToAction({u"c"_s});
        k.setValueProps({u"d"_s});
        k.setImageStyle(u"e"_s);
        k.setHashtags({u"#f"_s});
        k.setKeywords({u"ne compte pas"_s});
    }) << 9;
}

void tst_BrandKit::completeness()
{
    QFETCH(std::function<void(BrandKit &)>, edit);
    QFETCH(int, checks);
    auto kit = BrandKit::makeDefault(u"000000"_s);
    edit(*kit);
    QCOMPARE(kit->completeness(), checks / 12.0);
}

void tst_BrandKit::screenshotsKeepStableOrder()
{
    auto ctx = ModelContext::openInMemory(veskoSchema());
    BrandKit *kit = ctx->insert(BrandKit::makeDefault(u"000000"_s));
    const QDateTime t0(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    // Each asset is inserted into the context before it is attached to the kit. The raw kind
    // overrides the enum kind only when a string is given, and the creation time is set explicitly
    // so that ties can be built.
    auto asset = [&](BrandAsset::Kind kind, const QString &raw, const QString &caption, QDateTime at) {
        auto *a = ctx->insert(std::make_unique<BrandAsset>(kind, QByteArray("img"), caption));
        if (!raw.isEmpty())
            a->setKindRaw(raw);
        a->setCreatedAt(at);
        kit->addAsset(a);
        return a;
    };
    asset(BrandAsset::Kind::photo, {}, u"photo"_s, t0);
    QVERIFY(kit->screenshots().isEmpty());
    // A photo does not count toward completeness, so the score stays at the default 2/12.
    QCOMPARE(kit->completeness(), 2.0 / 12.0);
    asset(BrandAsset::Kind::screenshot, {}, u"later"_s, t0.addSecs(60));
    asset(BrandAsset::Kind::reference, {}, u"ref"_s, t0);
    // Its raw kind is set to "video" after construction, yet the expected list still places it
    // among the screenshots.
    asset(BrandAsset::Kind::screenshot, u"video"_s, u"tie-first"_s, t0);
    asset(BrandAsset::Kind::screenshot, {}, u"tie-second"_s, t0);
    QStringList captions;
    for (const BrandAsset *a : kit->screenshots())
        captions << a->caption();
    // Screenshots are sorted by creation time, the two with equal times keep the order they were
    // added in, and the reference asset is left out.
    QCOMPARE(captions, (QStringList{u"tie-first"_s, u"tie-second"_s, u"later"_s}));
    // Having at least one screenshot is worth one check, which raises the score to 3/12.
    QCOMPARE(kit->completeness(), 3.0 / 12.0);
}

void tst_BrandKit::bytesSurviveReopenAndGoWithOwners()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    // Filled with varying bytes rather than zeros, so a truncated or shifted copy would not
    // compare equal.
    QByteArray logo(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < logo.size(); ++i)
        logo[i] = char((i * 131) % 251);
    for (const QString &name : {u"Garde"_s, u"Supprime"_s}) {
        Project *project = ctx.insert(std::make_unique<Project>(name, u""_s, u""_s, u"112233"_s));
        BrandKit *kit = ctx.insert(BrandKit::makeDefault(u"112233"_s));
        project->setBrandKit(kit);
        kit->setLogoData(logo);
        // An empty symbol array is stored so that the reopen can tell it apart from the dark logo,
        // which stays unset.
        kit->setSymbolData(QByteArray());
        // Each kit gets one screenshot whose data is the first 3,000,000 bytes of the logo.
        kit->addAsset(
            ctx.insert(std::make_unique<BrandAsset>(BrandAsset::Kind::screenshot, logo.left(3'000'000), u"écran"_s)));
    }
    ctx.save();

    ModelContext &again = store.reopen();
    QCOMPARE(again.fetchCount<BrandKit>(), 2);
    Project *kept = again.fetch<Project>().first();
    BrandKit *kit = kept->brandKit();
    QVERIFY(kit);
    QCOMPARE(kit->project(), kept);
    QCOMPARE(kit->logoData(), std::optional<QByteArray>(logo));
    // The empty array comes back present but empty, while the unset dark logo stays absent.
    QCOMPARE(kit->symbolData(), std::optional<QByteArray>(QByteArray()));
    QVERIFY(!kit->logoDarkData());
    QCOMPARE(kit->assets().size(), 1);
    QCOMPARE(kit->assets().first()->data(), logo.left(3'000'000));
    QCOMPARE(kit->assets().first()->caption(), u"écran"_s);

    again.deleteObject(again.fetch<Project>().last()); // the project takes its kit and assets along
    again.deleteObject(kit);                           // a kit takes its assets, and leaves its project
    QVERIFY(!kept->isDeleted());
    // Deleting the kit clears the project's link to it and leaves the project in place.
    QCOMPARE(kept->brandKit(), nullptr);
    again.save();

    ModelContext &last = store.reopen();
    // Only the kept project remains. Both kits and both assets are gone, one set through the
    // project deletion and the other through the kit deletion.
    QCOMPARE(last.fetchCount<Project>(), 1);
    QCOMPARE(last.fetchCount<BrandKit>(), 0);
    QCOMPARE(last.fetchCount<BrandAsset>(), 0);
}

VESKO_TEST_MAIN(tst_BrandKit)
#include "tst_BrandKit.moc"
