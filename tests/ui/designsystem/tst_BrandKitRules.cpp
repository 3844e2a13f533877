/*
 * Checks the brand-kit rules through data-driven QTest tables: each *_data slot declares columns
 * and rows, and the matching slot fetches one row and compares the rule's result with the expected
 * columns. The rules covered are hex parsing into RGB fractions, the contrast ratio with its text,
 * verdict and symbol, text colour chosen against a background, font availability, the list and
 * chip editors, the bounds of the extended palette, and the preview signature built from a project
 * and its kit. Only the last slot needs a model store, opened in memory with the schema; the
 * others call the rules with literal inputs.
 */
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"
#include "ui/designsystem/BrandKitRules.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;
namespace R = vesko::BrandKitRules;

class tst_BrandKitRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void components_data();
    void components();
    void contrast_data();
    void contrast();
    void derivedTextColor();
    void autoTextColor_data();
    void autoTextColor();
    void fontsInstalled_data();
    void fontsInstalled();
    void listEditors();
    void chipEditor_data();
    void chipEditor();
    void extendedPalette();
    void previewSignatureFollowsWhatIsDrawn();
};

void tst_BrandKitRules::components_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("#FF7A59") << u"#FF7A59"_s << 255 << 122 << 89;
    QTest::newRow("lower case") << u"ff7a59"_s << 255 << 122 << 89;
    QTest::newRow("spaces between pairs") << u"ff 7a 59"_s << 255 << 122 << 89;
    // An eight-digit code reads only its first three pairs, so the trailing pair leaves the
    // channels unchanged.
    QTest::newRow("alpha byte ignored") << u"FF7A59CC"_s << 255 << 122 << 89;
    // Input with no hex digits at all, whether empty, a lone prefix or letters outside the hex
    // range, gives zero on every channel rather than an error.
    QTest::newRow("empty") << QString() << 0 << 0 << 0;
    QTest::newRow("lone #") << u"#"_s << 0 << 0 << 0;
    QTest::newRow("no digits") << u"zzz"_s << 0 << 0 << 0;
    // Three digits are not expanded: the expected 0, 15, 255 matches the digits being read as the
    // single number 0x000FFF, so red is 00, green 0F and blue FF.
    QTest::newRow("short code not expanded") << u"FFF"_s << 0 << 15 << 255;
}

void tst_BrandKitRules::components()
{
    QFETCH(QString, hex);
    const std::array<double, 3> rgb = R::rgbComponents(hex);
    // Channels come back as fractions of 1, so each is scaled by 255 and rounded before comparing
    // with the byte columns; 122/255 ≈ 0.478 scales back to 122.
    QTEST(int(std::lround(rgb[0] * 255)), "red");
    QTEST(int(std::lround(rgb[1] * 255)), "green");
    QTEST(int(std::lround(rgb[2] * 255)), "blue");
}

void tst_BrandKitRules::contrast_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verdict");
    using V = R::ContrastVerdict;
    QTest::newRow("black on white") << u"000000"_s << u"FFFFFF"_s << u"T · 21.0:1"_s << int(V::pass);
    // Equal colours give the lowest possible ratio, 1.0.
    QTest::newRow("equal colours") << u"FF7A59"_s << u"FF7A59"_s << u"T · 1.0:1"_s << int(V::fail);
    // A ratio of 2.6 fails where 4.47 only warns and 7.4 passes, so the fail band lies below the
    // warning band.
    QTest::newRow("accent on white") << u"FF7A59"_s << u"FFFFFF"_s << u"T · 2.6:1"_s << int(V::fail);
    QTest::newRow("accent on near black") << u"FF7A59"_s << u"0F0F14"_s << u"T · 7.4:1"_s << int(V::pass);
    QTest::newRow("ink on white") << u"1F1B16"_s << u"FFFFFF"_s << u"T · 17.1:1"_s << int(V::pass);
    // 4.47 reads 4.5 but warns: the verdict takes the unrounded ratio.
    QTest::newRow("just under 4.5") << u"777777"_s << u"FFFFFF"_s << u"T · 4.5:1"_s << int(V::warning);
}

void tst_BrandKitRules::contrast()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const double ratio = R::contrastRatio(a, b);
    // Calling with the arguments swapped must give the same value, so the ratio does not depend on
    // which argument holds the lighter colour.
    QCOMPARE(R::contrastRatio(b, a), ratio);
    // The text is the given label, a separator and the ratio to one decimal followed by :1, as the
    // text column shows.
    QTEST(R::contrastText(u"T"_s, ratio), "text");
    QTEST(int(R::contrastVerdict(ratio)), "verdict");
}

void tst_BrandKitRules::derivedTextColor()
{
    // With no stored text colour the choice follows the background: the ink tone 1F1B16 on white,
    // white on black.
    QCOMPARE(R::derivedTextColor(std::nullopt, u"FFFFFF"), u"1F1B16"_s);
    QCOMPARE(R::derivedTextColor(std::nullopt, u"000000"), u"FFFFFF"_s);
    QCOMPARE(R::derivedTextColor(QString(), u"FFFFFF"), QString()); // present but empty counts as black
    // An empty hex parses as black, which is why the empty text colour above is kept and why its
    // ratio against white is the full 21.0.
    QCOMPARE(R::contrastRatio(QString(), u"FFFFFF"), 21.0);
    // A stored colour is returned as given, whatever its contrast with the background.
    QCOMPARE(R::derivedTextColor(u"123456"_s, u"FFFFFF"), u"123456"_s);
    QCOMPARE(R::contrastSymbol(R::ContrastVerdict::warning), u"exclamationmark.triangle.fill"_s);
}

void tst_BrandKitRules::autoTextColor_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    // The same ink tone as the one derivedTextColor returns for a light background.
    const QColor ink(0x1F, 0x1B, 0x16);
    QTest::newRow("white") << QColor(Qt::white) << ink;
    QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
    // Plain luminance of 808080 is 0.502: white text, where the linearised value would differ.
    QTest::newRow("mid grey") << QColor(0x80, 0x80, 0x80) << QColor(Qt::white);
    // A light yellow still takes the dark ink.
    QTest::newRow("yellow") << QColor(0xFF, 0xD1, 0x66) << ink;
    // An invalid QColor gets white text, like a dark background.
    QTest::newRow("invalid") << QColor() << QColor(Qt::white);
}

void tst_BrandKitRules::autoTextColor()
{
    QFETCH(QColor, background);
    QTEST(R::autoTextColor(background), "text");
}

void tst_BrandKitRules::fontsInstalled_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("ownFace");
    // The first two families count as installed without being in the list, yet drawsOwnFamily
    // stays false for them; the lower-case third family of the same name is neither installed nor
    // drawn.
    QTest::newRow("SF Pro Display") << u"SF Pro Display"_s << true << false;
    QTest::newRow("SF Pro Expanded") << u"SF Pro Expanded"_s << true << false;
    QTest::newRow("sf pro text, not listed") << u"sf pro text"_s << false << false;
    QTest::newRow("listed") << u"Avenir Next"_s << true << true;
    // The lookup against the list ignores case.
    QTest::newRow("other case") << u"AVENIR NEXT"_s << true << true;
    QTest::newRow("leading space") << u" Avenir Next"_s << false << true; // the brand font trims spaces and tabs
    QTest::newRow("not listed") << u"Comic Neue"_s << false << false;
    // An empty family is neither installed nor drawn.
    QTest::newRow("empty") << QString() << false << false;
}

void tst_BrandKitRules::fontsInstalled()
{
    QFETCH(QString, family);
    // One list serves every row, so the rows differ only in the family asked for.
    const QStringList families{u"Avenir Next"_s, u"Inter"_s};
    QTEST(R::isFontInstalled(family, families), "installed");
    QTEST(R::drawsOwnFamily(family, families), "ownFace");
}

void tst_BrandKitRules::listEditors()
{
    const QStringList items{u"Un"_s};
    // A draft of only spaces and a newline adds nothing and returns an empty result.
    QVERIFY(!R::addedItem(items, u"   \n"_s));
    // The draft is trimmed of spaces and newlines and appended at the end.
    QCOMPARE(R::addedItem(items, u"  Une phrase. \n"_s), (QStringList{u"Un"_s, u"Une phrase."_s}));
    // The list editor keeps duplicates, unlike the chip editor below.
    QCOMPARE(R::addedItem(items, u"Un"_s), (QStringList{u"Un"_s, u"Un"_s}));
}

void tst_BrandKitRules::chipEditor_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("#promo") << QStringList{} << u"#promo"_s << u"#"_s << QStringList{u"promo"_s};
    QTest::newRow("promo") << QStringList{} << u"promo"_s << u"#"_s << QStringList{u"promo"_s};
    // The prefix is stripped once, so a doubled prefix keeps one.
    QTest::newRow("##promo") << QStringList{} << u"##promo"_s << u"#"_s << QStringList{u"#promo"_s};
    // Stripping happens after trimming, so the space that followed the prefix stays in the chip.
    QTest::newRow("# promo") << QStringList{} << u"# promo"_s << u"#"_s << QStringList{u" promo"_s};
    // An exact duplicate is dropped and the list comes back unchanged.
    QTest::newRow("exact duplicate") << QStringList{u"promo"_s} << u"promo"_s << u"#"_s << QStringList{u"promo"_s};
    // The duplicate check is case-sensitive, so a chip differing only in case is appended.
    QTest::newRow("other case") << QStringList{u"promo"_s} << u"Promo"_s << u"#"_s
                                << QStringList{u"promo"_s, u"Promo"_s};
    // With an empty prefix nothing is stripped and the # stays.
    QTest::newRow("no prefix keeps #") << QStringList{} << u"#promo"_s << QString() << QStringList{u"#promo"_s};
    // A draft of only spaces leaves the list empty.
    QTest::newRow("spaces only") << QStringList{} << u"   "_s << u"#"_s << QStringList{};
}

void tst_BrandKitRules::chipEditor()
{
    QFETCH(QStringList, items);
    QFETCH(QString, draft);
    QFETCH(QString, prefix);
    QTEST(R::addedChip(items, draft, prefix), "after");
    // Removing a chip takes out every occurrence and keeps the others in order.
    QCOMPARE(R::removedChip({u"a"_s, u"b"_s, u"a"_s, u"c"_s}, u"a"_s), (QStringList{u"b"_s, u"c"_s}));
}

void tst_BrandKitRules::extendedPalette()
{
    QStringList colors{u"111111"_s, u"222222"_s};
    QCOMPARE(R::extraColorAt(colors, 1), u"222222"_s);
    // An index past the end, or below zero, reads as 000000 rather than failing.
    QCOMPARE(R::extraColorAt(colors, 2), u"000000"_s);
    QCOMPARE(R::extraColorAt(colors, -1), u"000000"_s);
    // Setting past the end returns false and does not append.
    QVERIFY(!R::setExtraColorAt(colors, 2, u"333333"_s));
    QVERIFY(R::setExtraColorAt(colors, 0, u"ABCDEF"_s));
    QVERIFY(!R::removeExtraColorAt(colors, 5));
    // A valid removal shifts the rest down, so the former second colour is now the only one.
    QVERIFY(R::removeExtraColorAt(colors, 0));
    QCOMPARE(colors, QStringList{u"222222"_s});
    // Five colours can still grow; six is the limit.
    QVERIFY(R::canAddExtraColor(QStringList(5, u"0"_s)));
    QVERIFY(!R::canAddExtraColor(QStringList(6, u"0"_s)));
}

void tst_BrandKitRules::previewSignatureFollowsWhatIsDrawn()
{
    auto store = ModelContext::openInMemory(veskoSchema());
    // An in-memory store with the schema, so the project and kit are real model objects linked
    // through setBrandKit.
    Project *project = store->insert(std::make_unique<Project>(u"Facturo"_s, QString(), u"🧾"_s, u"2B59FF"_s));
    BrandKit *kit = store->insert(BrandKit::makeDefault(u"2B59FF"_s));
    project->setBrandKit(kit);
    kit->setLogoData(QByteArray("AAAA"));
    // The logo checksum is passed in beside the project and kit, so a change of logo bytes reaches
    // the signature only through it.
    const QString before = R::previewSignature(*project, *kit, R::logoChecksum(kit->logoData()));

    // A new logo of the same size is a new picture.
    kit->setLogoData(QByteArray("BBBB"));
    const QString newLogo = R::previewSignature(*project, *kit, R::logoChecksum(kit->logoData()));
    QVERIFY(newLogo != before);
    // The headline falls back to the tagline.
    project->setTagline(u"Vos factures, payées"_s);
    // A tagline alone changes the signature, since with no slogan the drawn headline falls back to
    // it.
    QVERIFY(R::previewSignature(*project, *kit, R::logoChecksum(kit->logoData())) != newLogo);
    // A missing logo gives the checksum "0".
    QCOMPARE(R::logoChecksum(std::nullopt), u"0"_s);
    // Eleven separators mean twelve fields in the signature.
    QCOMPARE(R::previewSignature(*project, *kit, u"0"_s).count(u'|'), 11);
}

VESKO_GUI_TEST_MAIN(tst_BrandKitRules)
#include "tst_BrandKitRules.moc"
