/*
 * Checks how DesignSystemPrompt turns a project and its brand kit into an AI text request, and how
 * a JSON reply is decoded into a DesignSystemDraft. Each test function gets a fresh in-memory
 * model context from init and builds a project through the project helper. It then runs the chain
 * inputs, attachments and request, and compares the prompt, schema, system text and images against
 * literal text or a golden file. The image helpers make and measure small encoded pictures in
 * memory, so attachment filtering and scaling can be checked without files on disk.
 */
#include "ai/AIProviderError.h"
#include "ai/DesignSystemPrompt.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"

#include "support/Golden.h"
#include "support/TestMain.h"
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Encodes the image into an in-memory byte array in the named Qt image format; if saving fails the
// array stays empty.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Makes a solid-colour picture of the given size, encoded as PNG unless another format is named.
// The width doubles as a tag, so later checks can tell which source an attachment came from.
QByteArray picture(int width, int height, QColor color, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encoded(image, format);
}

// Reads only the dimensions from the bytes as JPEG through QImageReader; bytes that do not parse
// as JPEG give an invalid QSize.
QSize jpegSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

// Builds a reply holding every key the decoder expects: each text key maps to "<key> value", each
// list key to two strings, and emojiStyle to "light", one of the three values the schema allows.
// strictDecoding changes copies of it and expects toJson to reproduce it exactly.
QJsonObject fullDraft()
{
    QJsonObject draft;
    for (const QString &key : DesignSystemDraft::textKeys())
        draft.insert(key, key + u" value"_s);
    for (const QString &key : DesignSystemDraft::listKeys())
        draft.insert(key, QJsonArray{key + u" 1"_s, key + u" 2"_s});
    draft.insert(u"emojiStyle"_s, u"light"_s);
    return draft;
}

} // namespace

class tst_DesignSystemPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void schemaText();
    void systemText();
    void promptWithKit();
    void promptWithoutKit();
    void promptWithEmptyKit();
    void attachmentsLogoThenFirstFourAssets();
    void largeLogoIsScaledDown();
    void strictDecoding_data();
    void strictDecoding();

private:
    Project *project(bool withKit);
    std::unique_ptr<ModelContext> m_context;
};

// Fixes the default locale for the whole run, so results do not vary with the settings of the
// machine running the tests.
void tst_DesignSystemPrompt::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

// Each test function gets a new in-memory store with the app schema, so projects and kits from one
// test never reach the next.
void tst_DesignSystemPrompt::init()
{
    m_context = ModelContext::openInMemory(veskoSchema());
}

// Releases the store created in init, so the next test function starts from an empty one.
void tst_DesignSystemPrompt::cleanup()
{
    m_context.reset();
}

// Inserts a project with fixed name, slogan, emoji, colour FF7A59, market and summary, plus an
// optional default brand kit whose primary colour is 1877F2. promptWithEmptyKit shows these two
// colours coming back as the principal and secondary colours.
Project *tst_DesignSystemPrompt::project(bool withKit)
{
    Project *p = m_context->insert(
        std::make_unique<Project>(u"Atelier Nova"_s, u"Roulez libre"_s, u"🚲"_s, u"FF7A59"_s));
    p->setMarket(u"FR"_s);
    p->setSummary(u"Des vélos urbains faits main à Lyon."_s);
    if (withKit)
        p->setBrandKit(m_context->insert(BrandKit::makeDefault(u"1877F2"_s)));
    return p;
}

void tst_DesignSystemPrompt::schemaText()
{
    const QString expected =
        uR"({"type":"object","properties":{"tagline":{"type":"string"},"primaryColor":{"type":"string"},)"
        uR"("secondaryColor":{"type":"string"},"accentColor":{"type":"string"},"backgroundColor":{"type":"string"},)"
        uR"("textColor":{"type":"string"},"headlineFont":{"type":"string"},"bodyFont":{"type":"string"},)"
        uR"("accentFont":{"type":"string"},"toneOfVoice":{"type":"string"},"audience":{"type":"string"},)"
        uR"("imageStyle":{"type":"string"},"visualDont":{"type":"string"},)"
        uR"("extraColors":{"type":"array","items":{"type":"string"}},"voiceDo":{"type":"array","items":{"type":"string"}},)"
        uR"("voiceDont":{"type":"array","items":{"type":"string"}},"keywords":{"type":"array","items":{"type":"string"}},)"
        uR"("bannedWords":{"type":"array","items":{"type":"string"}},"slogans":{"type":"array","items":{"type":"string"}},)"
        uR"("promoTexts":{"type":"array","items":{"type":"string"}},)"
        uR"("callsToAction":{"type":"array","items":{"type":"string"}},)"
        uR"("valueProps":{"type":"array","items":{"type":"string"}},"hashtags":{"type":"array","items":{"type":"string"}},)"
        uR"("emojiStyle":{"type":"string","enum":["none","light","rich"]}},)"
        uR"("required":["tagline","primaryColor","secondaryColor","accentColor","backgroundColor","textColor",)"
        uR"("headlineFont","bodyFont","accentFont","toneOfVoice","audience","imageStyle","visualDont","extraColors",)"
        uR"("voiceDo","voiceDont","keywords","bannedWords","slogans","promoTexts","callsToAction","valueProps",)"
        uR"("hashtags","emojiStyle"],"additionalProperties":false})"_s;
    // The comparison is on exact text, so key order and spacing matter. The literal covers 13 text
    // keys, 10 list keys and the emojiStyle enum, with all 24 listed as required and no other
    // properties allowed.
    QCOMPARE(DesignSystemPrompt::schema(), expected);
    // Parsing the expected literal as well catches a typo in the literal itself rather than only a
    // mismatch.
    QVERIFY(QJsonDocument::fromJson(expected.toUtf8()).isObject());
    QCOMPARE(&DesignSystemPrompt::schema(), &DesignSystemPrompt::schema()); // built once
}

void tst_DesignSystemPrompt::systemText()
{
    const QString text = DesignSystemPrompt::systemText(u"français"_s);
    QVERIFY(text.startsWith(u"Tu es directeur artistique et directeur de la stratégie de marque."_s));
    QVERIFY(text.contains(u"Langue des textes : français.\nRègles :\n- Couleurs en hexadécimal"_s));
    QVERIFY(text.contains(u"familles réelles installées sur cet ordinateur ou Google Fonts courantes"_s));
    QVERIFY(text.endsWith(u"\n- Conserve ce qui est déjà bon dans l'existant et améliore le reste."_s));
    // Eight line feeds means nine lines, so adding or removing any rule line changes this count.
    QCOMPARE(text.count(u'\n'), 8);
}

void tst_DesignSystemPrompt::promptWithKit()
{
    Project *p = project(true);
    p->brandKit()->setSlogans({u"Vite"_s, u"Bien"_s});
    // The logo is a 40x40 PNG and the kit has no assets, so exactly one attachment is expected. It
    // comes out as image/jpeg because attachments re-encodes it.
    p->brandKit()->setLogoData(picture(40, 40, Qt::red));
    const DesignSystemPrompt::Inputs inputs = DesignSystemPrompt::inputs(*p);
    const QList<AIImageInput> images = DesignSystemPrompt::attachments(inputs.rawImages);
    QCOMPARE(images.size(), 1);
    const AITextRequest request = DesignSystemPrompt::request(inputs, images, u"Plus de couleurs chaudes"_s,
                                                              u"français"_s);
    QString why;
    // The full prompt text is checked against a stored golden file; why receives the mismatch
    // description used as the failure message.
    QVERIFY2(matchesGolden(u"ai/design-system-prompt-kit.txt"_s, request.prompt, &why), qPrintable(why));
    QCOMPARE(request.jsonSchema, std::optional(DesignSystemPrompt::schema()));
    QCOMPARE(request.maxTokens, 8000);
    QCOMPARE(request.system, DesignSystemPrompt::systemText(u"français"_s));
    QCOMPARE(request.images.first().mimeType, u"image/jpeg"_s);
}

void tst_DesignSystemPrompt::promptWithoutKit()
{
    Project *p = project(false);
    const DesignSystemPrompt::Inputs inputs = DesignSystemPrompt::inputs(*p);
    // Without a kit there is no logo, no asset and no context line.
    QVERIFY(inputs.rawImages.isEmpty());
    QVERIFY(inputs.contextLines.isEmpty());
    // The prompt joins five parts with line feeds: brief, context lines, images line, user
    // instructions and the closing sentence. Here the middle three are empty, hence four line
    // feeds in a row.
    QCOMPARE(DesignSystemPrompt::request(inputs, {}, QString(), u"français"_s).prompt,
             inputs.brief + u"\n\n\n\nRéponds uniquement avec le JSON demandé."_s);
    // Whitespace-only instructions are neither trimmed nor treated as empty: the instruction line
    // appears with both spaces kept. With one empty part fewer, three line feeds come before it.
    QCOMPARE(DesignSystemPrompt::request(inputs, {}, u"  "_s, u"français"_s).prompt,
             inputs.brief + u"\n\n\nConsignes de l'utilisateur :   \nRéponds uniquement avec le JSON demandé."_s);
}

void tst_DesignSystemPrompt::promptWithEmptyKit()
{
    // No logo, no assets, no slogans: no images line, but its line feed stays.
    Project *p = project(true);
    const DesignSystemPrompt::Inputs inputs = DesignSystemPrompt::inputs(*p);
    // Even a default kit yields the two current-state lines, one for colours and one for fonts.
    QCOMPARE(
        inputs.contextLines,
        (QStringList{u"Couleurs actuelles : principale #1877F2, secondaire #FF7A59, accent #FFD166, fond #0F0F14"_s,
                     u"Polices actuelles : titres SF Pro Display, texte SF Pro Text"_s}));
    QCOMPARE(DesignSystemPrompt::request(inputs, {}, u"Sobre"_s, u"français"_s).prompt,
             inputs.brief + u"\n"_s + inputs.contextLines.join(u'\n')
                 + u"\n\nConsignes de l'utilisateur : Sobre\nRéponds uniquement avec le JSON demandé."_s);
}

void tst_DesignSystemPrompt::attachmentsLogoThenFirstFourAssets()
{
    Project *p = project(true);
    BrandKit *kit = p->brandKit();
    kit->setLogoData(picture(30, 20, Qt::red));
    // Widths 31 to 35 tag the six assets in storage order. The second holds bytes that are no
    // image, and the first is stored as JPEG while the others are PNG, so both input formats go
    // through re-encoding.
    const QList<std::pair<BrandAsset::Kind, QByteArray>> assets{
        {BrandAsset::Kind::photo, picture(31, 20, Qt::green, "JPEG")},
        {BrandAsset::Kind::screenshot, QByteArray("not an image")},
        {BrandAsset::Kind::reference, picture(32, 20, Qt::blue)},
        {BrandAsset::Kind::screenshot, picture(33, 20, Qt::yellow)},
        {BrandAsset::Kind::photo, picture(34, 20, Qt::cyan)},
        {BrandAsset::Kind::photo, picture(35, 20, Qt::magenta)},
    };
    for (const auto &[kind, data] : assets)
        kit->addAsset(m_context->insert(std::make_unique<BrandAsset>(kind, data, u"légende"_s)));

    const DesignSystemPrompt::Inputs inputs = DesignSystemPrompt::inputs(*p);
    QCOMPARE(inputs.rawImages.size(), 5); // the logo and the first four stored images
    const QList<AIImageInput> images = DesignSystemPrompt::attachments(inputs.rawImages);
    QList<int> widths;
    // Every attachment is JPEG whatever the source format, and its width shows which source it
    // came from.
    for (const AIImageInput &image : images) {
        QCOMPARE(image.mimeType, u"image/jpeg"_s);
        QVERIFY(image.data.startsWith("\xff\xd8"));
        widths.append(jpegSize(image.data).width());
    }
    // The unreadable one is left out silently; the fifth and sixth assets are never taken.
    QCOMPARE(widths, (QList<int>{30, 31, 32, 33}));

    // Never more than five, whatever the caller passes.
    QCOMPARE(DesignSystemPrompt::attachments(QList<QByteArray>(8, picture(10, 10, Qt::red))).size(), 5);
}

void tst_DesignSystemPrompt::largeLogoIsScaledDown()
{
    // A 3000x2000 picture shrinks to 1400 wide keeping its ratio: 2000 × 1400 / 3000 = 933.3,
    // stored as 933.
    const std::optional<QByteArray> jpeg = DesignSystemPrompt::attachmentJPEG(picture(3000, 2000, Qt::red));
    QVERIFY(jpeg);
    QCOMPARE(jpegSize(*jpeg), QSize(1400, 933));
    // Empty bytes, and bytes that begin like a PNG but do not decode, both give no value rather
    // than an empty JPEG.
    QVERIFY(!DesignSystemPrompt::attachmentJPEG(QByteArray()));
    QVERIFY(!DesignSystemPrompt::attachmentJPEG(QByteArray("\x89PNG\r\n\x1a\n broken", 16)));
}

void tst_DesignSystemPrompt::strictDecoding_data()
{
    // Each row pairs a reply object with whether decoding must succeed; every failing row changes
    // a single key of the full draft.
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("decodes");
    const QJsonObject full = fullDraft();
    QTest::newRow("all 24 keys") << full << true;
    QJsonObject extra = full;
    extra.insert(u"mood"_s, u"calme"_s);
    // An unknown key is tolerated on decoding even though the schema sent to the model forbids
    // additional properties.
    QTest::newRow("unknown key ignored") << extra << true;
    QJsonObject missing = full;
    missing.remove(u"accentFont"_s);
    QTest::newRow("missing key") << missing << false;
    QJsonObject null = full;
    null.insert(u"tagline"_s, QJsonValue::Null);
    // Types are checked strictly: a null text, a list given as one string and a number inside a
    // string list all fail, just as a missing key does.
    QTest::newRow("null value") << null << false;
    QJsonObject listAsText = full;
    listAsText.insert(u"slogans"_s, u"Vite, Bien"_s);
    QTest::newRow("list given as text") << listAsText << false;
    QJsonObject numberInList = full;
    numberInList.insert(u"hashtags"_s, QJsonArray{u"velo"_s, 3});
    QTest::newRow("list holding a number") << numberInList << false;
}

void tst_DesignSystemPrompt::strictDecoding()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, decodes);
    // The JSON is wrapped in prose before and after, so the decoder must find the object inside
    // surrounding text.
    const QString text = u"Voici :\n"_s + QString::fromUtf8(QJsonDocument(reply).toJson()) + u"\nMerci"_s;
    if (!decodes) {
        try {
            // Any rejected reply must surface as an AIProviderError of kind invalidResponse
            // carrying the "JSON invalide" prefix; reaching QFAIL means the reply was wrongly
            // accepted.
            decodeJSONReply<DesignSystemDraft>(text);
            QFAIL("decoded");
        } catch (const AIProviderError &e) {
            QCOMPARE(e.kind(), AIProviderError::Kind::invalidResponse);
            QVERIFY(e.message().contains(u"JSON invalide : "_s));
        }
        return;
    }
    const DesignSystemDraft draft = decodeJSONReply<DesignSystemDraft>(text);
    QCOMPARE(draft.tagline, u"tagline value"_s);
    QCOMPARE(draft.visualDont, u"visualDont value"_s);
    QCOMPARE(draft.hashtags, (QStringList{u"hashtags 1"_s, u"hashtags 2"_s}));
    QCOMPARE(draft.emojiStyle, u"light"_s);
    // The round trip covers every key, not only the four checked above. For the row with the extra
    // key it also shows that "mood" is dropped rather than kept.
    QCOMPARE(draft.toJson(), fullDraft());
}

// VESKO_TEST_MAIN supplies main for this class; the moc include is needed because a Q_OBJECT class
// is declared in this .cpp file.
VESKO_TEST_MAIN(tst_DesignSystemPrompt)
#include "tst_DesignSystemPrompt.moc"
