/*
 * Tests how VideoStoryboard is read from and written to JSON, as well as VideoMotion::random and
 * the VideoFormat helpers. Most checks are data-driven: each _data slot adds rows, and the slot of
 * the same name fetches and checks them. Decode rows pair raw JSON bytes with an expected board
 * built by editing defaults, so each row shows which inputs fall back to a default and which make
 * the whole decode fail. Round-trip, golden and non-finite checks go through toJson and then
 * fromJson again.
 */
#include "model/video/VideoFormat.h"
#include "model/video/VideoStoryboard.h"
#include "support/Golden.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace vesko {
// Failures print the storyboard as its JSON.
char *toString(const VideoStoryboard &board)
{
    // qstrdup allocates a new[] copy, which QTest frees after printing it; QCOMPARE finds this
    // overload by argument-dependent lookup in namespace vesko.
    return qstrdup(board.toJson().constData());
}
} // namespace vesko

namespace {
using Scene = VideoStoryboard::Scene;
using Kind = VideoStoryboard::SceneKind;
using M = VideoMotion;

// Starts from a default board and replaces only the scenes, so a row states just what differs from
// the defaults.
VideoStoryboard withScenes(QList<Scene> scenes)
{
    VideoStoryboard b;
    b.scenes = std::move(scenes);
    return b;
}
// Applies the edit to a default-built Scene, so an expected scene differs from the default only in
// the fields the lambda sets.
Scene scene(std::function<void(Scene &)> edit)
{
    Scene s;
    edit(s);
    return s;
}
// Same idea for the motion block: the edit runs on a default board's motion.
VideoStoryboard withMotion(std::function<void(VideoMotion &)> edit)
{
    VideoStoryboard b;
    edit(b.motion);
    return b;
}
} // namespace

class tst_VideoStoryboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void undecodable_data();
    void undecodable();
    void roundTrip_data();
    void roundTrip();
    void nonFiniteDurationStaysReadable();
    void storedForm();
    void randomMotion();
    void formats();
};

void tst_VideoStoryboard::decode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<VideoStoryboard>("expected");

    QTest::newRow("empty object") << "{}"_ba << VideoStoryboard{};
    QTest::newRow("null and unknown keys")
        << R"({"scenes":null,"callToAction":null,"motion":null,"extra":[1]})"_ba << VideoStoryboard{};
    // A non-text call to action is dropped and the board keeps its default, whereas a non-text
    // headline fails the whole decode (see undecodable_data).
    QTest::newRow("call to action not text") << R"({"callToAction":42})"_ba << VideoStoryboard{};
    // Surrounding spaces and the newline are kept, so the call to action is not trimmed; the
    // aggregate order is scenes, callToAction, motion.
    QTest::newRow("call to action kept") << R"({"callToAction":" Essayez \n"})"_ba
                                         << VideoStoryboard{{}, u" Essayez \n"_s, {}};
    QTest::newRow("scene of defaults") << R"({"scenes":[{}]})"_ba << withScenes({Scene{}});
    QTest::newRow("full scene") << R"({"scenes":[{"headline":"Titre","subtext":"Sous","duration":4.25,)"
                                   R"("kind":"screenshot","stat":"+30 %","screenshotIndex":2}]})"_ba
                                << withScenes({Scene{u"Titre"_s, u"Sous"_s, 4.25, Kind::screenshot, u"+30 %"_s, 2}});
    QTest::newRow("null headline and subtext") << R"({"scenes":[{"headline":null,"subtext":null,"kind":"stat"}]})"_ba
                                               << withScenes({scene([](Scene &s) { s.kind = Kind::stat; })});

    // kind: trimmed of horizontal space only, lower-cased, else title.
    const auto kindRow = [](const char *name, const QByteArray &kind, Kind expected) {
        // The raw bytes are spliced in rather than quoted, so numbers, arrays and escapes can be
        // given as the kind value.
        QTest::newRow(name) << QByteArray(R"({"scenes":[{"kind":)" + kind + "}]}")
                            << withScenes({scene([=](Scene &s) { s.kind = expected; })});
    };
    kindRow("kind Stat padded", R"("  STAT\t")", Kind::stat);
    // The JSON escape decodes to a no-break space, which counts as horizontal space and is
    // trimmed.
    kindRow("kind behind no-break space", R"("\u00a0Screenshot")", Kind::screenshot);
    // A trailing line break is not trimmed, so "stat\n" matches no kind and becomes title.
    kindRow("kind with line break", R"("stat\n")", Kind::title);
    kindRow("kind unknown word", R"("video")", Kind::title);
    kindRow("kind a number", "2", Kind::title);
    kindRow("kind an array", R"(["stat"])", Kind::title);

    const auto durationRow = [](const char *name, const QByteArray &duration, double expected) {
        QTest::newRow(name) << QByteArray(R"({"scenes":[{"duration":)" + duration + "}]}")
                            << withScenes({scene([=](Scene &s) { s.duration = expected; })});
    };
    durationRow("duration short stays", "0.5", 0.5);
    durationRow("duration negative stays", "-2", -2.0);
    // Any non-number duration becomes 3.0, while numbers are kept as given, even 0.5 or -2.
    durationRow("duration as text", R"("2")", 3.0);
    durationRow("duration null", "null", 3.0);
    durationRow("duration an object", "{}", 3.0);

    const auto indexRow = [](const char *name, const QByteArray &index, qint64 expected) {
        QTest::newRow(name) << QByteArray(R"({"scenes":[{"screenshotIndex":)" + index + "}]}")
                            << withScenes({scene([=](Scene &s) { s.screenshotIndex = expected; })});
    };
    // Numeric indexes are truncated toward zero (2.9 → 2, -0.5 → 0, -2.5 → -2); non-numbers give
    // -1.
    indexRow("index 2.9 truncates", "2.9", 2);
    indexRow("index -0.5 truncates to 0", "-0.5", 0);
    indexRow("index -2.5 truncates toward zero", "-2.5", -2);
    indexRow("index as text", R"("2")", -1);
    indexRow("index null", "null", -1);
    indexRow("index true", "true", -1);
    // This is 2^53 + 1, which a double cannot hold, so the exact expectation means the digits are
    // read as an integer rather than through a double.
    indexRow("index above 2^53 exact", "9007199254740993", 9007199254740993);
    // A value outside the qint64 range falls back to -1 instead of being clamped.
    indexRow("index beyond 64 bits", "1e300", -1);
    indexRow("index huge negative", "-1e19", -1);

    // A motion that is not an object is ignored on its own, and the other keys are still read.
    QTest::newRow("motion a string") << R"({"motion":"zoom","callToAction":"Go"})"_ba
                                     << VideoStoryboard{{}, u"Go"_s, {}};
    // Enum names are matched case-sensitively, so "Slide" and "Center" keep their defaults, as
    // does a negative seed.
    QTest::newRow("motion of wrong cases")
        << R"({"motion":{"text":"Slide","alignment":"Center","seed":-5}})"_ba << VideoStoryboard{};
    QTest::newRow("motion every field")
        << R"({"motion":{"text":"typewriter","transition":"zoom","backdrop":"minimal","pace":"punchy",)"
           R"("alignment":"center","palette":7,"seed":0}})"_ba
        << withMotion([](M &m) {
               m = {M::TextAnimation::typewriter,
                    M::Transition::zoom,
                    M::Backdrop::minimal,
                    M::Pace::punchy,
                    M::Alignment::center,
                    7,
                    0};
           });
    QTest::newRow("motion fields of wrong types")
        << R"({"motion":{"text":1,"transition":null,"backdrop":["grid"],"pace":" calm","palette":"2","seed":"7"}})"_ba
        << VideoStoryboard{};
    // The palette must be a whole number; a negative one is kept as it is.
    QTest::newRow("palette fractional") << R"({"motion":{"palette":1.5}})"_ba << VideoStoryboard{};
    QTest::newRow("palette negative kept")
        << R"({"motion":{"palette":-4}})"_ba << withMotion([](M &m) { m.palette = -4; });

    const auto seedRow = [](const char *name, const QByteArray &seed, quint64 expected) {
        QTest::newRow(name) << QByteArray(R"({"motion":{"seed":)" + seed + "}}")
                            << withMotion([=](M &m) { m.seed = expected; });
    };
    seedRow("seed largest", "18446744073709551615", std::numeric_limits<quint64>::max());
    // 2^63 + 1 lies above qint64, so the full unsigned range has to be read.
    seedRow("seed just above 2^63", "9223372036854775809", 9223372036854775809ull);
    // 2^64 overflows quint64, and like a fraction or a negative it falls back to 1.
    seedRow("seed 2^64 overflows", "18446744073709551616", 1);
    seedRow("seed fractional", "2.5", 1);
    seedRow("seed negative", "-1", 1);
    // Zero is accepted when decoding, even though random() never draws it.
    seedRow("seed zero", "0", 0);
    QTest::newRow("seed beside look-alike keys")
        << R"({"scenes":[{"motion":{"seed":1}}],"mo\u0074ion":{"x":{"seed":2},"seed" : 18446744073709551557 }})"_ba
        << VideoStoryboard{{Scene{}}, {}, withMotion([](M &m) { m.seed = 18446744073709551557ull; }).motion};
}

// On failure the decoder's error text is shown as the reason.
void tst_VideoStoryboard::decode()
{
    QFETCH(QByteArray, json);
    QFETCH(VideoStoryboard, expected);
    QString error;
    const std::optional<VideoStoryboard> decoded = VideoStoryboard::fromJson(json, &error);
    QVERIFY2(decoded, qPrintable(error));
    QCOMPARE(*decoded, expected);
}

// These inputs fail the whole decode: wrong top-level type, malformed bytes, scenes not an array,
// a scene not an object, wrongly typed text, or a number too large for a double.
void tst_VideoStoryboard::undecodable_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("array") << "[{}]"_ba;
    QTest::newRow("string") << R"("{}")"_ba;
    QTest::newRow("null") << "null"_ba;
    QTest::newRow("truncated") << R"({"scenes":[{"headline":"a"})"_ba;
    QTest::newRow("not JSON") << "\xff\xfe{}"_ba;
    QTest::newRow("scenes an object") << R"({"scenes":{"headline":"a"}})"_ba;
    QTest::newRow("scene a string") << R"({"scenes":["a"]})"_ba;
    // One bad scene rejects the board, even when an earlier scene was valid.
    QTest::newRow("headline a number") << R"({"scenes":[{"headline":"ok"},{"headline":12}]})"_ba;
    QTest::newRow("number beyond a double") << R"({"scenes":[{"duration":1e999}]})"_ba;
    QTest::newRow("subtext a boolean") << R"({"scenes":[{"subtext":false}]})"_ba;
}

void tst_VideoStoryboard::undecodable()
{
    QFETCH(QByteArray, json);
    QString error;
    // Failure must give both nullopt and a non-empty error.
    QCOMPARE(VideoStoryboard::fromJson(json, &error), std::nullopt);
    QVERIFY(!error.isEmpty());
}

void tst_VideoStoryboard::roundTrip_data()
{
    QTest::addColumn<VideoStoryboard>("board");
    QTest::newRow("empty") << VideoStoryboard{};
    VideoStoryboard full;
    // These scenes cover escapes, an emoji, an empty stat versus a null one, a double near zero,
    // 2^53 + 1 and the qint64 minimum.
    full.scenes = {
        Scene{u"« Café » \"au\" lait\n"_s, u"\\ sous\ttexte 👋🏾"_s, 0.1, Kind::title, QString(), -1},
        Scene{u""_s, u""_s, 1e-300, Kind::screenshot, u""_s, 9007199254740993},
        Scene{u"Chiffre"_s, u"s"_s, 7.123456789012345, Kind::stat, u"+1 000 €"_s, std::numeric_limits<qint64>::min()},
    };
    full.callToAction = u"\u0001 contrôle"_s;
    full.motion = {M::TextAnimation::reveal, M::Transition::push,
                   M::Backdrop::stripes,     M::Pace::calm,
                   M::Alignment::center,     std::numeric_limits<qint64>::max(),
                   18446744073709551557ull};
    QTest::newRow("every field") << full;
    VideoStoryboard top;
    top.motion.seed = std::numeric_limits<quint64>::max();
    QTest::newRow("largest seed") << top;
}

void tst_VideoStoryboard::roundTrip()
{
    QFETCH(VideoStoryboard, board);
    const QByteArray json = board.toJson();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject o = doc.object();
    // QJsonObject::keys() is sorted, so this checks that exactly these three keys are written,
    // with nothing more and nothing missing.
    QCOMPARE(o.keys(), (QStringList{u"callToAction"_s, u"motion"_s, u"scenes"_s}));
    QCOMPARE(
        o.value("motion"_L1).toObject().keys(),
        (QStringList{u"alignment"_s, u"backdrop"_s, u"pace"_s, u"palette"_s, u"seed"_s, u"text"_s, u"transition"_s}));
    // The seed must appear as exact decimal digits directly before '}', so it is the last member
    // of motion and is not rounded through a double; the largest-seed row makes this check bite.
    QVERIFY2(json.contains("\"seed\":" + QByteArray::number(board.motion.seed) + '}'), json.constData());
    QCOMPARE(VideoStoryboard::fromJson(json), board);
}

// The form kept in the video history, byte for byte: a key renamed in both the writer and the reader, or a seed
// written another way, would make older histories unreadable.
void tst_VideoStoryboard::storedForm()
{
    VideoStoryboard board;
    board.scenes = {
        Scene{u"Lancement"_s, u"Le vélo de demain"_s, 2.5, Kind::title, QString(), -1},
        Scene{u"En un an"_s, u"de trajets en plus"_s, 3, Kind::stat, u"+40 %"_s, -1},
        Scene{u"L'application"_s, QString(), 4, Kind::screenshot, QString(), 1},
    };
    board.callToAction = u"Essaie-le ce week-end"_s;
    board.motion = {
        M::TextAnimation::typewriter, M::Transition::fade, M::Backdrop::grid, M::Pace::punchy, M::Alignment::center, 2,
        18446744073709551557ull};
    const QString path = u"model/storyboard.json"_s;
    QString why;
    // The golden file is compared as text and its bytes are then decoded again; trimmed() drops
    // the file's surrounding whitespace, such as a final newline.
    QVERIFY2(vesko::test::matchesGolden(path, QString::fromUtf8(board.toJson()), &why), qPrintable(why));
    QCOMPARE(VideoStoryboard::fromJson(vesko::test::goldenBytes(path).trimmed()), board);
}

void tst_VideoStoryboard::nonFiniteDurationStaysReadable()
{
    // JSON has no NaN or infinity: such a duration is written as null and reads back as the default, which is
    // also what the timeline makes of it, so the storyboard is kept rather than lost.
    VideoStoryboard board = withScenes(
        {Scene{u"a"_s, {}, std::nan(""), Kind::title, {}, -1},
         Scene{u"b"_s, {}, -std::numeric_limits<double>::infinity(), Kind::stat, {}, 1}});
    const std::optional<VideoStoryboard> back = VideoStoryboard::fromJson(board.toJson());
    QVERIFY(back);
    // NaN and -infinity come back as the 3.0 default, while every other field is kept.
    board.scenes[0].duration = 3.0;
    board.scenes[1].duration = 3.0;
    QCOMPARE(*back, board);
}

// 4000 draws make it all but certain that every value of each field appears at least once.
void tst_VideoStoryboard::randomMotion()
{
    QSet<int> texts, transitions, backdrops, paces, alignments, palettes;
    int balanced = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
        const VideoMotion m = VideoMotion::random();
        // A seed of zero is never drawn, and the palette stays within 0–2.
        QVERIFY(m.seed != 0);
        QVERIFY(m.palette >= 0 && m.palette <= 2);
        texts << int(m.text);
        transitions << int(m.transition);
        backdrops << int(m.backdrop);
        paces << int(m.pace);
        alignments << int(m.alignment);
        palettes << int(m.palette);
        balanced += m.pace == M::Pace::balanced;
    }
    // These counts (5, 4, 5, 3, 2, 3) require every value of each field to be drawn; adding an
    // enum value means changing them.
    QCOMPARE(texts.size(), 5);
    QCOMPARE(transitions.size(), 4);
    QCOMPARE(backdrops.size(), 5);
    QCOMPARE(paces.size(), 3);
    QCOMPARE(alignments.size(), 2);
    QCOMPARE(palettes.size(), 3);
    // Half the draws on average; far outside 40–60 % only with a broken weighting.
    QVERIFY2(balanced > draws * 2 / 5 && balanced < draws * 3 / 5, qPrintable(QString::number(balanced)));
}

void tst_VideoStoryboard::formats()
{
    QStringList raws;
    // Each raw value must parse back to its own format, and the order of allVideoFormats is
    // checked below.
    for (VideoFormat f : allVideoFormats()) {
        raws << rawValue(f);
        QCOMPARE(videoFormatFromRaw(rawValue(f)), f);
    }
    QCOMPARE(raws, (QStringList{u"vertical"_s, u"square"_s, u"landscape"_s}));
    // Parsing is case-sensitive: "Square" is rejected.
    QCOMPARE(videoFormatFromRaw(u"Square"), std::nullopt);
    // Sizes in pixels, width by height: vertical is 1080 × 1920.
    QCOMPARE(pixelSize(VideoFormat::vertical), QSizeF(1080, 1920));
    QCOMPARE(pixelSize(VideoFormat::square), QSizeF(1080, 1080));
    QCOMPARE(pixelSize(VideoFormat::landscape), QSizeF(1920, 1080));
}

VESKO_TEST_MAIN(tst_VideoStoryboard)
#include "tst_VideoStoryboard.moc"
