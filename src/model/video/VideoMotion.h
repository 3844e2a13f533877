#pragma once
// How a storyboard moves: text animation, scene transition, backdrop, pace, alignment, which arrangement of the
// brand colours it uses and the seed of its decorative shapes. A plain value; VideoMotion{} is the default motion.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vesko {

struct VideoMotion {
    enum class TextAnimation { rise, slide, zoom, reveal, typewriter };
    enum class Transition { lift, fade, push, zoom };
    enum class Backdrop { aurora, grid, spotlight, stripes, minimal };
    enum class Pace { calm, balanced, punchy };
    enum class Alignment { leading, center };

    TextAnimation text = TextAnimation::rise;
    Transition transition = Transition::lift;
    Backdrop backdrop = Backdrop::aurora;
    Pace pace = Pace::balanced;
    Alignment alignment = Alignment::leading;
    qint64 palette = 0;
    // Must survive storage exactly: a render repeated from its history draws the same shapes.
    quint64 seed = 1;

    friend bool operator==(const VideoMotion &, const VideoMotion &) = default;

    // Rise, lift, aurora, balanced, leading, palette 0, seed 1.
    static VideoMotion defaultMotion() { return {}; }
    // A fresh preset from the system's random source: balanced pace twice as likely as the others, palette 0 to 2,
    // seed never 0.
    static VideoMotion random();

    // Compact JSON object with every key; the seed written as an exact unsigned integer.
    QByteArray toJson() const;
    // Field by field, never failing: an unknown or missing value takes the default's. rawSeed is the seed's text as
    // it stands in the document, when the caller has it, so seeds above 2^53 are read exactly.
    static VideoMotion fromJson(const QJsonObject &object, QByteArrayView rawSeed = {});

    static QList<TextAnimation> allTextAnimations();
    static QList<Transition> allTransitions();
    static QList<Backdrop> allBackdrops();
    static QList<Pace> allPaces();
    static QList<Alignment> allAlignments();
};

QString rawValue(VideoMotion::TextAnimation value);
QString rawValue(VideoMotion::Transition value);
QString rawValue(VideoMotion::Backdrop value);
QString rawValue(VideoMotion::Pace value);
QString rawValue(VideoMotion::Alignment value);
// Exact, case-sensitive matches; nothing for any other text.
std::optional<VideoMotion::TextAnimation> textAnimationFromRaw(QStringView raw);
std::optional<VideoMotion::Transition> transitionFromRaw(QStringView raw);
std::optional<VideoMotion::Backdrop> backdropFromRaw(QStringView raw);
std::optional<VideoMotion::Pace> paceFromRaw(QStringView raw);
std::optional<VideoMotion::Alignment> alignmentFromRaw(QStringView raw);

} // namespace vesko
