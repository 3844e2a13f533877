#pragma once
// What one video says, scene by scene, with its closing call to action and its motion settings. The same JSON form
// comes from the AI (so decoding forgives field by field, with fixed defaults) and is kept in the video history.
#include "model/video/VideoMotion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vesko {

struct VideoStoryboard {
    enum class SceneKind { title, screenshot, stat };

    struct Scene {
        QString headline;
        QString subtext;
        // Seconds as requested; the timeline bounds it, not the storyboard.
        double duration = 3.0;
        SceneKind kind = SceneKind::title;
        QString stat;
        // Index into the style's screenshots; -1 for none.
        qint64 screenshotIndex = -1;

        friend bool operator==(const Scene &, const Scene &) = default;
    };

    QList<Scene> scenes;
    QString callToAction;
    VideoMotion motion;

    friend bool operator==(const VideoStoryboard &, const VideoStoryboard &) = default;

    // Compact JSON object with the keys scenes, callToAction and motion, every field written. A duration that is
    // not finite is written as null, which reads back as the default duration.
    QByteArray toJson() const;
    // Lenient decoding. Fails (nothing, with a French reason in *error when given) only when the bytes are no JSON
    // object, when scenes is present but no array, or when a scene is no object or has a headline or subtext that is
    // present but not text.
    static std::optional<VideoStoryboard> fromJson(const QByteArray &json, QString *error = nullptr);
};

QList<VideoStoryboard::SceneKind> allSceneKinds();
QString rawValue(VideoStoryboard::SceneKind kind);
std::optional<VideoStoryboard::SceneKind> sceneKindFromRaw(QStringView raw);

// The text without the horizontal white space (spaces, tabs and other space separators) at its ends; line breaks
// are kept.
QString trimmedHorizontalSpace(const QString &text);

} // namespace vesko
