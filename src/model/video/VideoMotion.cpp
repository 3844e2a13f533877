/*
 * Converts the motion settings to and from their raw texts and JSON, and draws random presets.
 * Each enum has one table of value and raw text that serves listing, raw conversion, random picks
 * and decoding alike, so a table's order is the order its all-list returns. toJson writes every
 * key by hand so the seed keeps all 64 bits; fromJson reads each field on its own with a fallback,
 * and takes the seed from its literal text when the caller passes it.
 */
#include "model/video/VideoMotion.h"

#include "model/RawEnum.h"
#include "model/video/JsonText.h"

#include <QJsonValue>
#include <QRandomGenerator>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

using M = VideoMotion;

const std::pair<M::TextAnimation, const char16_t *> kTexts[] = {
    {M::TextAnimation::rise, u"rise"},
    {M::TextAnimation::slide, u"slide"},
    {M::TextAnimation::zoom, u"zoom"},
    {M::TextAnimation::reveal, u"reveal"},
    {M::TextAnimation::typewriter, u"typewriter"},
};
const std::pair<M::Transition, const char16_t *> kTransitions[] = {
    {M::Transition::lift, u"lift"},
    {M::Transition::fade, u"fade"},
    {M::Transition::push, u"push"},
    {M::Transition::zoom, u"zoom"},
};
const std::pair<M::Backdrop, const char16_t *> kBackdrops[] = {
    {M::Backdrop::aurora, u"aurora"},   {M::Backdrop::grid, u"grid"},       {M::Backdrop::spotlight, u"spotlight"},
    {M::Backdrop::stripes, u"stripes"}, {M::Backdrop::minimal, u"minimal"},
};
const std::pair<M::Pace, const char16_t *> kPaces[] = {
    {M::Pace::calm, u"calm"},
    {M::Pace::balanced, u"balanced"},
    {M::Pace::punchy, u"punchy"},
};
const std::pair<M::Alignment, const char16_t *> kAlignments[] = {
    {M::Alignment::leading, u"leading"},
    {M::Alignment::center, u"center"},
};

template <typename E, size_t N>
QList<E> allOf(const std::pair<E, const char16_t *> (&table)[N])
{
    QList<E> out;
    for (const auto &entry : table)
        out.append(entry.first);
    return out;
}

// Uniform over the table: bounded(N) gives 0 to N−1, one index per entry.
template <typename E, size_t N>
E pick(const std::pair<E, const char16_t *> (&table)[N], QRandomGenerator &random)
{
    return table[random.bounded(quint32(N))].first;
}

// Raw values are exact and case-sensitive; anything else (another type included) keeps the fallback.
template <typename E, size_t N>
E enumMember(const QJsonObject &object, QLatin1StringView key, const std::pair<E, const char16_t *> (&table)[N],
             E fallback)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? enumFromRaw(table, v.toString()).value_or(fallback) : fallback;
}

// Falls back to 1, the default seed, when the value is not a number or not a non-negative whole
// number below 2^64. Example: the literal 9007199254740993 reads as the double 9007199254740992;
// the literal converts to that same double, so the exact 9007199254740993 is kept.
quint64 seedMember(const QJsonValue &v, QByteArrayView rawSeed)
{
    if (!v.isDouble())
        return 1;
    const double d = v.toDouble();
    // The literal is used only when it is the very value the document parser read.
    if (const auto exact = jsontext::unsignedInteger(rawSeed); exact && double(*exact) == d)
        return *exact;
    // Covers integers that fit qint64 when no matching literal is at hand; negative integers and
    // non-integers both land below zero and go on to the next test.
    const qint64 asInteger = v.toInteger(-1);
    if (asInteger >= 0)
        return quint64(asInteger);
    // Larger whole numbers below 2^64, such as 1e19, are taken from the double; the bounds keep
    // the cast defined, and fractions, negatives, NaN and infinities end at 1.
    if (std::isfinite(d) && d >= 0 && d < 18446744073709551616.0 && std::trunc(d) == d)
        return quint64(d);
    return 1;
}

} // namespace

QList<M::TextAnimation> VideoMotion::allTextAnimations()
{
    return allOf(kTexts);
}
QList<M::Transition> VideoMotion::allTransitions()
{
    return allOf(kTransitions);
}
QList<M::Backdrop> VideoMotion::allBackdrops()
{
    return allOf(kBackdrops);
}
QList<M::Pace> VideoMotion::allPaces()
{
    return allOf(kPaces);
}
QList<M::Alignment> VideoMotion::allAlignments()
{
    return allOf(kAlignments);
}

QString rawValue(M::TextAnimation value)
{
    return enumToRaw(kTexts, value);
}
QString rawValue(M::Transition value)
{
    return enumToRaw(kTransitions, value);
}
QString rawValue(M::Backdrop value)
{
    return enumToRaw(kBackdrops, value);
}
QString rawValue(M::Pace value)
{
    return enumToRaw(kPaces, value);
}
QString rawValue(M::Alignment value)
{
    return enumToRaw(kAlignments, value);
}
std::optional<M::TextAnimation> textAnimationFromRaw(QStringView raw)
{
    return enumFromRaw(kTexts, raw);
}
std::optional<M::Transition> transitionFromRaw(QStringView raw)
{
    return enumFromRaw(kTransitions, raw);
}
std::optional<M::Backdrop> backdropFromRaw(QStringView raw)
{
    return enumFromRaw(kBackdrops, raw);
}
std::optional<M::Pace> paceFromRaw(QStringView raw)
{
    return enumFromRaw(kPaces, raw);
}
std::optional<M::Alignment> alignmentFromRaw(QStringView raw)
{
    return enumFromRaw(kAlignments, raw);
}

VideoMotion VideoMotion::random()
{
    QRandomGenerator &random = *QRandomGenerator::system();
    VideoMotion m;
    m.text = pick(kTexts, random);
    m.transition = pick(kTransitions, random);
    m.backdrop = pick(kBackdrops, random);
    // Balanced fills two of the four slots: probability one half, against one quarter each for
    // punchy and calm.
    static const Pace paces[] = {Pace::balanced, Pace::balanced, Pace::punchy, Pace::calm};
    m.pace = paces[random.bounded(4u)];
    // Bit 17 of a fresh 64-bit draw decides, an even chance for either alignment.
    m.alignment = (random.generate64() & (quint64(1) << 17)) ? Alignment::center : Alignment::leading;
    m.palette = qint64(random.bounded(3u));
    // Redraws until the seed is not 0.
    do {
        m.seed = random.generate64();
    } while (m.seed == 0);
    return m;
}

QByteArray VideoMotion::toJson() const
{
    // Keys come in a fixed order; the raw texts go through jsontext::quoted for quoting and
    // escaping.
    QByteArray out = "{\"text\":" + jsontext::quoted(rawValue(text));
    out += ",\"transition\":" + jsontext::quoted(rawValue(transition));
    out += ",\"backdrop\":" + jsontext::quoted(rawValue(backdrop));
    out += ",\"pace\":" + jsontext::quoted(rawValue(pace));
    out += ",\"alignment\":" + jsontext::quoted(rawValue(alignment));
    out += ",\"palette\":" + QByteArray::number(palette);
    // QByteArray::number writes the full unsigned decimal, with no double in between as
    // QJsonDocument would use above 2^53.
    out += ",\"seed\":" + QByteArray::number(seed) + '}';
    return out;
}

VideoMotion VideoMotion::fromJson(const QJsonObject &object, QByteArrayView rawSeed)
{
    VideoMotion m;
    m.text = enumMember(object, "text"_L1, kTexts, TextAnimation::rise);
    m.transition = enumMember(object, "transition"_L1, kTransitions, Transition::lift);
    m.backdrop = enumMember(object, "backdrop"_L1, kBackdrops, Backdrop::aurora);
    m.pace = enumMember(object, "pace"_L1, kPaces, Pace::balanced);
    m.alignment = enumMember(object, "alignment"_L1, kAlignments, Alignment::leading);
    const QJsonValue palette = object.value("palette"_L1);
    // A palette that is not a number gives 0; numbers go through toInteger with the fallback 0.
    m.palette = palette.isDouble() ? palette.toInteger(0) : 0;
    m.seed = seedMember(object.value("seed"_L1), rawSeed);
    return m;
}

} // namespace vesko
