/*
 * Encodes a storyboard as compact JSON by hand and decodes it through QJsonDocument. Decoding
 * passes each array entry to sceneFrom, which stops at the first scene that breaks a hard rule and
 * writes its reason; every other field falls back to a fixed default. The motion object goes to
 * VideoMotion::fromJson with the raw text of motion.seed cut from the same bytes, so a large seed
 * survives the round trip.
 */
#include "model/video/VideoStoryboard.h"

#include "model/RawEnum.h"
#include "model/video/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const std::pair<VideoStoryboard::SceneKind, const char16_t *> kSceneKinds[] = {
    {VideoStoryboard::SceneKind::title, u"title"},
    {VideoStoryboard::SceneKind::screenshot, u"screenshot"},
    {VideoStoryboard::SceneKind::stat, u"stat"},
};

// Tab and the Unicode space separators; line feeds and line or paragraph separators fall outside
// this test, so they are kept.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Absent keys and explicit nulls count alike as missing.
bool isMissing(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

qint64 screenshotIndexOf(const QJsonValue &v)
{
    if (!v.isDouble())
        return -1;
    // An integer literal reads exactly, beyond 2^53 too: both fallbacks then give way to the value.
    if (const qint64 exact = v.toInteger(0); exact == v.toInteger(1))
        return exact;
    // Else a finite number truncated toward zero; out of the signed 64-bit range there is no index.
    const double truncated = std::trunc(v.toDouble());
    // The bounds are −2^63 inclusive and 2^63 exclusive, both exact doubles, so the cast below
    // stays defined. Example: 2.7 gives 2, −2.7 gives −2, 1e30 gives −1.
    if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return -1;
    return qint64(truncated);
}

std::optional<VideoStoryboard::Scene> sceneFrom(const QJsonValue &value, qsizetype index, QString *error)
{
    auto fail = [&](const QString &reason) -> std::optional<VideoStoryboard::Scene> {
        // Scenes are numbered from 1 in the message: the first array entry is scene 1.
        if (error)
            *error = u"Scène %1 : %2"_s.arg(index + 1).arg(reason);
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(u"ce n'est pas un objet."_s);
    const QJsonObject o = value.toObject();
    VideoStoryboard::Scene scene;
    const QJsonValue headline = o.value("headline"_L1);
    // Headline and subtext are strict: missing or null gives empty text, any other non-string
    // fails the whole storyboard.
    if (!isMissing(headline) && !headline.isString())
        return fail(u"le titre n'est pas un texte."_s);
    scene.headline = headline.toString();
    const QJsonValue subtext = o.value("subtext"_L1);
    if (!isMissing(subtext) && !subtext.isString())
        return fail(u"le sous-titre n'est pas un texte."_s);
    scene.subtext = subtext.toString();
    const QJsonValue duration = o.value("duration"_L1);
    // A non-number, including the null written for a non-finite duration, gives 3 seconds.
    scene.duration = duration.isDouble() ? duration.toDouble() : 3.0;
    const QJsonValue kind = o.value("kind"_L1);
    // Matched after trimming edge spaces and lowering case, so " Stat " reads as stat; an unknown
    // text gives title, and a non-string keeps the Scene default, title.
    if (kind.isString())
        scene.kind = sceneKindFromRaw(trimmedHorizontalSpace(kind.toString()).toLower())
                         .value_or(VideoStoryboard::SceneKind::title);
    const QJsonValue stat = o.value("stat"_L1);
    scene.stat = stat.isString() ? stat.toString() : QString();
    scene.screenshotIndex = screenshotIndexOf(o.value("screenshotIndex"_L1));
    return scene;
}

} // namespace

QList<VideoStoryboard::SceneKind> allSceneKinds()
{
    return {VideoStoryboard::SceneKind::title, VideoStoryboard::SceneKind::screenshot,
            VideoStoryboard::SceneKind::stat};
}
QString rawValue(VideoStoryboard::SceneKind kind)
{
    return enumToRaw(kSceneKinds, kind);
}
std::optional<VideoStoryboard::SceneKind> sceneKindFromRaw(QStringView raw)
{
    return enumFromRaw(kSceneKinds, raw);
}

QString trimmedHorizontalSpace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Trims the start first, then the end down to begin; text made only of spaces yields an empty
    // string.
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArray VideoStoryboard::toJson() const
{
    QByteArray out = "{\"scenes\":[";
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        const Scene &s = scenes.at(i);
        // Commas go between scenes only; an empty list writes [].
        if (i > 0)
            out += ',';
        out += "{\"headline\":" + jsontext::quoted(s.headline);
        out += ",\"subtext\":" + jsontext::quoted(s.subtext);
        out += ",\"duration\":" + jsontext::number(s.duration);
        out += ",\"kind\":" + jsontext::quoted(rawValue(s.kind));
        out += ",\"stat\":" + jsontext::quoted(s.stat);
        out += ",\"screenshotIndex\":" + QByteArray::number(s.screenshotIndex) + '}';
    }
    out += "],\"callToAction\":" + jsontext::quoted(callToAction);
    out += ",\"motion\":" + motion.toJson() + '}';
    return out;
}

std::optional<VideoStoryboard> VideoStoryboard::fromJson(const QByteArray &json, QString *error)
{
    auto fail = [&](const QString &reason) -> std::optional<VideoStoryboard> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Any parse error ends here, with Qt's own description of it appended to the reason.
    if (parseError.error != QJsonParseError::NoError)
        return fail(u"Le storyboard n'est pas un JSON lisible : %1."_s.arg(parseError.errorString()));
    if (!doc.isObject())
        return fail(u"Le storyboard n'est pas un objet JSON."_s);
    const QJsonObject o = doc.object();

    VideoStoryboard board;
    const QJsonValue scenes = o.value("scenes"_L1);
    // Missing or null scenes leave the list empty and the board still valid.
    if (!isMissing(scenes)) {
        if (!scenes.isArray())
            return fail(u"La liste des scènes n'est pas un tableau."_s);
        const QJsonArray array = scenes.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            std::optional<Scene> scene = sceneFrom(array.at(i), i, error);
            // sceneFrom has already written *error, so no further reason is set here.
            if (!scene)
                return std::nullopt;
            board.scenes.append(std::move(*scene));
        }
    }
    const QJsonValue callToAction = o.value("callToAction"_L1);
    board.callToAction = callToAction.isString() ? callToAction.toString() : QString();
    const QJsonValue motion = o.value("motion"_L1);
    // A missing or non-object motion keeps the default motion; memberText reads the original
    // bytes, not the parsed document.
    if (motion.isObject())
        board.motion = VideoMotion::fromJson(motion.toObject(), jsontext::memberText(json, {"motion", "seed"}));
    return board;
}

} // namespace vesko
