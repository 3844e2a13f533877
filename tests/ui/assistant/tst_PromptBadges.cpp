// The pure rules of the prompt field: colours and symbols, chip labels, the pieces of a sent request, project
// suggestions, and the dictation's level, locale and WAV rules.
#include "assistant/PromptEntity.h"
#include "model/SocialPlatform.h"
#include "support/TestMain.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AudioInput.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/InlinePromptText.h"
#include "ui/assistant/PromptBadges.h"
#include "ui/assistant/PromptEntityChip.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace vesko;

using Piece = InlinePromptText::Piece;

namespace {

// Builds an entity of the given kind over location and length; every other field keeps its
// default.
PromptEntity makeEntity(PromptEntity::Kind kind, qsizetype location, qsizetype length, const QString &text = {})
{
    PromptEntity entity;
    entity.kind = kind;
    entity.range = {location, length};
    entity.text = text;
    return entity;
}

// The same five-character span each time, with only the platform varying; labels fall back to its
// text, insta, when the platform is unknown.
PromptEntity platformEntity(const std::optional<QString> &platform)
{
    PromptEntity entity = makeEntity(PromptEntity::Kind::platform, 0, 5, u"insta"_s);
    entity.platform = platform;
    return entity;
}

// Scales value by 32768 and truncates: 0.01 gives 327 and 0.25 gives 8192, written little-endian;
// every channel of a frame gets the same sample.
QByteArray int16Samples(int frames, double value, int channels = 1)
{
    QByteArray bytes(frames * channels * 2, Qt::Uninitialized);
    for (int i = 0; i < frames * channels; ++i)
        qToLittleEndian<qint16>(qint16(value * 32768), bytes.data() + i * 2);
    return bytes;
}

// Four little-endian bytes per sample, with the same value on every channel.
QByteArray floatSamples(int frames, float value, int channels = 1)
{
    QByteArray bytes(frames * channels * 4, Qt::Uninitialized);
    for (int i = 0; i < frames * channels; ++i)
        qToLittleEndian<float>(value, bytes.data() + i * 4);
    return bytes;
}

// 16000 Hz, the same rate the WAV header test expects.
QAudioFormat audioFormat(QAudioFormat::SampleFormat sample, int channels)
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(channels);
    format.setSampleFormat(sample);
    return format;
}

// A bar entry with a fixed colour and an empty second field, so projects differ only by id and
// name.
AssistantInputBar::Entry project(const QString &id, const QString &name)
{
    return {PromptBadgeProject{id, name, u"C2417F"_s, std::nullopt}, QString()};
}

} // namespace

// Pure functions, except that colours come from the theme, whose scheme init sets.
class tst_PromptBadges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pinned to light, so themed colours compare against their light values.
    void init() { Theme::instance().setScheme(ColorScheme::light); }

    // Rows trace the parsing: non-hex characters, the number sign and spaces are dropped, only the
    // first six digits count, fewer than six are padded with leading zeros (abc gives #000abc),
    // and text with no hex digit gives the fallback #5b5cf6. In zz12-34-56 the letters and dashes
    // go, leaving 123456.
    void colorFromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper") << u"1877F2"_s << u"#1877f2"_s;
        QTest::newRow("lower") << u"1877f2"_s << u"#1877f2"_s;
        QTest::newRow("number sign and spaces") << u"  #1877F2 "_s << u"#1877f2"_s;
        QTest::newRow("only the first six digits") << u"1877F2AB"_s << u"#1877f2"_s;
        QTest::newRow("three digits are no shorthand") << u"abc"_s << u"#000abc"_s;
        QTest::newRow("no digits") << u"gris"_s << u"#5b5cf6"_s;
        QTest::newRow("empty") << QString() << u"#5b5cf6"_s;
        QTest::newRow("digits among letters") << u"zz12-34-56"_s << u"#123456"_s;
    }
    void colorFromHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // name() writes lowercase #rrggbb, so upper and lower case input compare the same.
        QCOMPARE(promptColorFromHex(text).name(), expected);
    }

    // count takes brand, day and period share orange, time is teal and each known network has its
    // own colour, while x, threads and a missing platform take ink; threads and a missing platform
    // also share one symbol.
    void badgeColorAndSymbol_data()
    {
        QTest::addColumn<PromptEntity>("entity");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("symbol");
        // Ink is read from the light scheme directly, matching the scheme init sets.
        const QColor ink = Theme::colorIn(ColorToken::ink, ColorScheme::light);
        QTest::newRow("count") << makeEntity(PromptEntity::Kind::count, 0, 1)
                               << Theme::colorIn(ColorToken::brand, ColorScheme::light) << u"number"_s;
        QTest::newRow("day") << makeEntity(PromptEntity::Kind::day, 0, 1) << promptOrange() << u"calendar"_s;
        QTest::newRow("period") << makeEntity(PromptEntity::Kind::period, 0, 1) << promptOrange()
                                << u"calendar.day.timeline.left"_s;
        QTest::newRow("time") << makeEntity(PromptEntity::Kind::time, 0, 1) << promptTeal() << u"clock.fill"_s;
        QTest::newRow("instagram") << platformEntity(u"instagram"_s) << QColor(0xE1, 0x30, 0x6C) << u"camera.fill"_s;
        QTest::newRow("facebook") << platformEntity(u"facebook"_s) << QColor(0x18, 0x77, 0xF2) << u"f.circle.fill"_s;
        QTest::newRow("linkedin") << platformEntity(u"linkedin"_s) << QColor(0x0A, 0x66, 0xC2) << u"briefcase.fill"_s;
        QTest::newRow("tiktok") << platformEntity(u"tiktok"_s) << QColor(0xFE, 0x2C, 0x55) << u"music.note"_s;
        QTest::newRow("x") << platformEntity(u"x"_s) << ink << u"xmark"_s;
        QTest::newRow("threads") << platformEntity(u"threads"_s) << ink << u"at"_s;
        QTest::newRow("no platform") << platformEntity(std::nullopt) << ink << u"at"_s;
    }
    void badgeColorAndSymbol()
    {
        QFETCH(PromptEntity, entity);
        QFETCH(QColor, color);
        QFETCH(QString, symbol);
        QCOMPARE(badgeColor(entity), color);
        QCOMPARE(badgeSymbol(entity), symbol);
        // Fails when a symbol name is unknown to Symbols, printing the name.
        QVERIFY2(Symbols::isKnown(symbol), qPrintable(symbol));
    }

    // Compact labels come from the parsed fields, full labels from the typed text. A count prints
    // its number, a day its date in French short form, a period both ends joined by an arrow or
    // its text when there is no end, a time zero-padded hh:mm, and a project its listed name; an
    // unknown platform or an unlisted project keeps the text in both labels.
    void chipLabels_data()
    {
        QTest::addColumn<PromptEntity>("entity");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("full");
        PromptEntity count = makeEntity(PromptEntity::Kind::count, 0, 11, u"trois posts"_s);
        count.number = 3;
        QTest::newRow("count") << count << u"3 publication(s)"_s << u"trois posts"_s;
        PromptEntity day = makeEntity(PromptEntity::Kind::day, 0, 6, u"demain"_s);
        day.date = QDateTime(QDate(2026, 3, 13), QTime(0, 0));
        QTest::newRow("day") << day << u"ven. 13 mars"_s << u"demain"_s;
        PromptEntity period = makeEntity(PromptEntity::Kind::period, 0, 8, u"la semaine prochaine"_s);
        period.date = QDateTime(QDate(2026, 3, 16), QTime(0, 0));
        period.endDate = QDateTime(QDate(2026, 3, 22), QTime(0, 0));
        QTest::newRow("period") << period << u"16 mars → 22 mars"_s << u"la semaine prochaine"_s;
        PromptEntity open = period;
        open.endDate.reset();
        QTest::newRow("period without end") << open << u"la semaine prochaine"_s << u"la semaine prochaine"_s;
        PromptEntity nine = makeEntity(PromptEntity::Kind::time, 0, 5, u"9h05"_s);
        nine.hour = 9;
        nine.minute = 5;
        QTest::newRow("time with minutes") << nine << u"09:05"_s << u"9h05"_s;
        PromptEntity six = makeEntity(PromptEntity::Kind::time, 0, 3, u"18h"_s);
        six.hour = 18;
        // No minute is set, so the label reads 18:00.
        QTest::newRow("time without minutes") << six << u"18:00"_s << u"18h"_s;
        QTest::newRow("x") << platformEntity(u"x"_s) << u"X"_s << u"X"_s;
        QTest::newRow("unknown platform") << platformEntity(u"myspace"_s) << u"insta"_s << u"insta"_s;
        PromptEntity listed = makeEntity(PromptEntity::Kind::project, 0, 5, u"petal"_s);
        listed.projectID = u"p1"_s;
        QTest::newRow("listed project") << listed << u"Petal Court"_s << u"Petal Court"_s;
        PromptEntity unlisted = listed;
        unlisted.projectID = u"gone"_s;
        QTest::newRow("unlisted project") << unlisted << u"petal"_s << u"petal"_s;
    }
    void chipLabels()
    {
        QFETCH(PromptEntity, entity);
        QFETCH(QString, compact);
        QFETCH(QString, full);
        const QList<PromptBadgeProject> projects{{u"p1"_s, u"Petal Court"_s, u"C2417F"_s, std::nullopt}};
        // A fixed French locale keeps weekday and month names independent of the machine.
        const QLocale french(QLocale::French, QLocale::France);
        QCOMPARE(PromptEntityChip::label(entity, projects, true, french), compact);
        QCOMPARE(PromptEntityChip::label(entity, projects, false, french), full);
    }

    // A listed project tints with its own hex colour, an unlisted one with the fallback, and an
    // unknown platform with the theme brand colour.
    void chipTints()
    {
        const QList<PromptBadgeProject> projects{{u"p1"_s, u"Petal Court"_s, u"C2417F"_s, std::nullopt}};
        PromptEntity listed = makeEntity(PromptEntity::Kind::project, 0, 5, u"petal"_s);
        listed.projectID = u"p1"_s;
        QCOMPARE(PromptEntityChip::tint(listed, projects), QColor(0xC2, 0x41, 0x7F));
        listed.projectID = u"gone"_s;
        QCOMPARE(PromptEntityChip::tint(listed, projects), QColor(0x5B, 0x5C, 0xF6));
        // The chip of X has the network's colour, unlike its badge in the field.
        QCOMPARE(PromptEntityChip::tint(platformEntity(u"x"_s), projects),
                 promptColorFromHex(colorHex(SocialPlatform::x)));
        QCOMPARE(PromptEntityChip::tint(platformEntity(u"myspace"_s), projects), themeColor(ColorToken::brand));
    }

    // Each word piece keeps the one whitespace character after it; any further space becomes a
    // piece of its own. Entity pieces carry their index in the list. Overlap trace: the first
    // entity covers 0 to 4, the second starts at 2 inside it and is dropped, and its characters
    // past 4 become the word ef with its space.
    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<PromptEntity>>("entities");
        QTest::addColumn<QList<Piece>>("expected");
        // count covers Deux posts (0 to 10), day starts at 11, and the space at 10 between them is
        // a word piece.
        QTest::newRow("two entities around a space")
            << u"Deux posts demain"_s
            << QList<PromptEntity>{makeEntity(PromptEntity::Kind::count, 0, 10),
                                   makeEntity(PromptEntity::Kind::day, 11, 6)}
            << QList<Piece>{Piece::ofEntity(0), Piece::ofWord(u" "_s), Piece::ofEntity(1)};
        QTest::newRow("double space") << u"a  b"_s << QList<PromptEntity>{}
                                      << QList<Piece>{Piece::ofWord(u"a "_s), Piece::ofWord(u" "_s),
                                                      Piece::ofWord(u"b"_s)};
        QTest::newRow("trailing space") << u"a b "_s << QList<PromptEntity>{}
                                        << QList<Piece>{Piece::ofWord(u"a "_s), Piece::ofWord(u"b "_s)};
        QTest::newRow("line feed ends a word")
            << u"a\nb"_s << QList<PromptEntity>{} << QList<Piece>{Piece::ofWord(u"a\n"_s), Piece::ofWord(u"b"_s)};
        QTest::newRow("overlap: the second is skipped, its tail stays words")
            << u"abcdef gh"_s
            << QList<PromptEntity>{makeEntity(PromptEntity::Kind::count, 0, 4),
                                   makeEntity(PromptEntity::Kind::day, 2, 4)}
            << QList<Piece>{Piece::ofEntity(0), Piece::ofWord(u"ef "_s), Piece::ofWord(u"gh"_s)};
        // A joined emoji sequence is one word, not split at its joiner.
        QTest::newRow("emoji stays whole") << u"👩‍🍳 x"_s << QList<PromptEntity>{}
                                           << QList<Piece>{Piece::ofWord(u"👩‍🍳 "_s), Piece::ofWord(u"x"_s)};
        QTest::newRow("empty") << QString() << QList<PromptEntity>{} << QList<Piece>{};
    }
    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(QList<PromptEntity>, entities);
        QFETCH(QList<Piece>, expected);
        QCOMPARE(InlinePromptText::pieces(text, entities), expected);
    }

    // With nothing ignored, count and day are both found; passing the day's key in the third
    // argument drops it. The clock is fixed, so demain always resolves.
    void ignoredEntitiesStayWords()
    {
        const CalendarContext calendar(u"Europe/Paris"_s, u"fr_FR"_s);
        const QDateTime now(QDate(2026, 3, 12), QTime(10, 0), QTimeZone("Europe/Paris"));
        const QList<PromptEntity> all = InlinePromptText::keptEntities(u"3 posts demain"_s, {}, {}, now, calendar);
        QCOMPARE(all.size(), 2);
        const QList<PromptEntity> kept = InlinePromptText::keptEntities(u"3 posts demain"_s, {}, {all[1].key()}, now,
                                                                        calendar);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].kind, PromptEntity::Kind::count);
    }

    // Partials are folded, ignoring case, accents and punctuation, and need two letters after
    // folding: é- folds to one letter and suggests nothing. Results keep the list order: pe
    // matches Pétale and Perle & Co, peta only Pétale, and Atelier never matches.
    void suggestions_data()
    {
        QTest::addColumn<QString>("partial");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one letter") << u"p"_s << QStringList{};
        QTest::newRow("folds to one letter") << u"é-"_s << QStringList{};
        QTest::newRow("two letters") << u"pe"_s << QStringList{u"p1"_s, u"p3"_s};
        QTest::newRow("case and accents") << u"PÉ"_s << QStringList{u"p1"_s, u"p3"_s};
        QTest::newRow("punctuation") << u"p-e"_s << QStringList{u"p1"_s, u"p3"_s};
        QTest::newRow("longer") << u"peta"_s << QStringList{u"p1"_s};
        QTest::newRow("none") << u"zz"_s << QStringList{};
    }
    void suggestions()
    {
        QFETCH(QString, partial);
        QFETCH(QStringList, expected);
        const QList<AssistantInputBar::Entry> projects{project(u"p1"_s, u"Pétale"_s), project(u"p2"_s, u"Atelier"_s),
                                                       project(u"p3"_s, u"Perle & Co"_s)};
        QStringList ids;
        for (const auto &entry : AssistantInputBar::suggestionsFor(partial, projects))
            ids.append(entry.badge.id);
        QCOMPARE(ids, expected);
    }

    // The level is not just the sample value: 0.01 gives about 0.12 over 1024 frames and about
    // 0.17 over 12, and 0.5 over four frames gives 1.0. Stereo reads only the first channel; empty
    // input and Int32 samples give 0.
    void bufferLevel_data()
    {
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<double>("expected");
        const QAudioFormat monoFloat = audioFormat(QAudioFormat::Float, 1);
        const QAudioFormat monoInt = audioFormat(QAudioFormat::Int16, 1);
        QTest::newRow("4 frames of 0.5") << floatSamples(4, 0.5f) << monoFloat << 1.0;
        QTest::newRow("1024 frames of 0.01") << floatSamples(1024, 0.01f) << monoFloat << 0.12;
        // 0.01 becomes 327 in Int16, about 0.00998, which stays within the tolerance.
        QTest::newRow("Int16 alike") << int16Samples(1024, 0.01) << monoInt << 0.12;
        QTest::newRow("none") << QByteArray() << monoFloat << 0.0;
        QTest::newRow("stereo reads the first channel")
            << floatSamples(1024, 0.01f, 2) << audioFormat(QAudioFormat::Float, 2) << 0.12;
        QTest::newRow("12 frames") << floatSamples(12, 0.01f) << monoFloat << 0.12 * std::sqrt(2.0);
        QTest::newRow("other formats") << QByteArray(1024 * 4, '\x40') << audioFormat(QAudioFormat::Int32, 1) << 0.0;
    }
    void bufferLevel()
    {
        QFETCH(QByteArray, samples);
        QFETCH(QAudioFormat, format);
        QFETCH(double, expected);
        // A tolerance of 0.002 absorbs float and truncation error; the failure message prints the
        // actual level.
        QVERIFY2(std::abs(DictationService::bufferLevel(samples, format) - expected) < 0.002,
                 qPrintable(QString::number(DictationService::bufferLevel(samples, format))));
    }

    // French keeps Belgium and sends every other region, or none, to France; an empty language
    // reads as French; English stays bare. The sent language is the part before the dash.
    void recognitionLocale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("sent");
        QTest::newRow("fr in Belgium") << u"fr"_s << u"BE"_s << u"fr-BE"_s << u"fr"_s;
        QTest::newRow("fr in France") << u"fr"_s << u"FR"_s << u"fr-FR"_s << u"fr"_s;
        QTest::newRow("fr in Switzerland") << u"fr"_s << u"CH"_s << u"fr-FR"_s << u"fr"_s;
        QTest::newRow("fr without region") << u"fr"_s << QString() << u"fr-FR"_s << u"fr"_s;
        QTest::newRow("none reads as fr") << QString() << u"BE"_s << u"fr-BE"_s << u"fr"_s;
        QTest::newRow("en kept") << u"en"_s << u"FR"_s << u"en"_s << u"en"_s;
    }
    void recognitionLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, region);
        QFETCH(QString, locale);
        QFETCH(QString, sent);
        // requestLanguage takes the locale just computed, so each row checks the two steps
        // together.
        QCOMPARE(DictationService::recognitionLocale(language, region), locale);
        QCOMPARE(DictationService::requestLanguage(locale), sent);
    }

    // Four samples of 0.25 are 8192 each, 8 data bytes. The RIFF size is 36 plus data, 44; the fmt
    // chunk holds 16 bytes of PCM mono at 16000 Hz, 32000 bytes per second, block 2, 16 bits; then
    // the data chunk with its size.
    void wavHeader()
    {
        const QByteArray pcm = int16Samples(4, 0.25);
        const QByteArray wav = DictationService::wavFile(pcm);
        const QByteArray expected = QByteArray::fromHex("52494646"         // RIFF
                                                        "2c000000"         // 36 + 8 bytes
                                                        "57415645666d7420" // WAVEfmt
                                                        "10000000"
                                                        "0100"
                                                        "0100" // PCM, mono
                                                        "803e0000"
                                                        "007d0000" // 16000 Hz, 32000 bytes/s
                                                        "0200"
                                                        "1000" // block 2, 16 bits
                                                        "64617461"
                                                        "08000000") // data, 8 bytes
                                    + pcm;
        QCOMPARE(wav.toHex(), expected.toHex());
    }
};

VESKO_GUI_TEST_MAIN(tst_PromptBadges)
#include "tst_PromptBadges.moc"
