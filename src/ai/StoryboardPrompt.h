#pragma once
// The motion-design storyboard task's texts and the rules applied to what the model returns. Pure functions; the
// task itself is AIService::generateStoryboard.
#include "ai/AIRequests.h"
#include "ai/ReplyDecoding.h"
#include "render/video/VideoStoryboard.h"

#include <QStringList>

namespace vesko {

class Project;

namespace StoryboardPrompt {

// Most scenes a storyboard keeps, whatever was asked or answered: each scene lasts up to 8 s and a render of more
// would run for minutes.
constexpr int maxScenes = 8;
constexpr int maxTokens = 4000;
constexpr double minSceneDuration = 1.5;
constexpr double maxSceneDuration = 8.0;

// The ten creative angles, one of which each request imposes.
const QStringList &creativeAngles();
// The number of scenes asked for and kept: `requested` brought into 1 to maxScenes.
int sceneLimit(int requested);
// The request for `sceneCount` scenes with `screenshotCount` screenshots available, under the given angle.
AITextRequest request(const QString &brief, const Project &project, int sceneCount, int screenshotCount,
                      const QString &angle);
// Keeps the first sceneLimit(sceneCount) scenes in order, clamps durations to 1.5–8 s and makes screenshot scenes
// fit the screenshots available (an index past the end becomes 0, a negative one stays; without screenshots the
// scene becomes a title with index -1). A storyboard without scenes throws AIProviderError::invalidResponse.
VideoStoryboard normalized(VideoStoryboard storyboard, int sceneCount, int screenshotCount);

} // namespace StoryboardPrompt

// The storyboard reads its own bytes so the motion seed stays exact; a syntax error is described like any reply.
template <>
struct JsonDecoding<VideoStoryboard> {
    static VideoStoryboard decode(const QString &span);
};

} // namespace vesko
