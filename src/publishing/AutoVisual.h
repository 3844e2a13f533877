#pragma once
// The branded visual drawn for a post that goes to Instagram without an image or a video: the project's name as
// eyebrow, the post's title as headline, a short line of its body as subtext and the website as call to action, in
// the announcement template and the portrait format, attached to the post as a JPEG. Main thread only; the
// drawing is synchronous. Nothing here saves: callers save.
#include "model/store/PersistentIdentifier.h"
#include "render/visual/VisualFormat.h"
#include "render/visual/VisualTemplate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vesko {

class ModelContext;
class Post;
class Project;
class Settings;
struct VisualContent;
struct VisualStyle;

class AutoVisual {
public:
    using UsageEventSink = std::function<void(const QString &, const QMap<QString, QString> &)>;
    // The prompt that marks a medium made here.
    static inline const QString autoPrompt = QStringLiteral("auto");

    // `settings` must outlive this object; `usageEvents` may be empty.
    AutoVisual(const Settings &settings, UsageEventSink usageEvents = {});
    // A copy would share the liveness of the drawings started by the original.
    AutoVisual(const AutoVisual &) = delete;
    AutoVisual &operator=(const AutoVisual &) = delete;

    bool isEnabled() const;
    // Attaches a visual when the setting is on, the post has no media at all, an enabled Instagram variant and a
    // project, and the renderer succeeds. True when it attached one.
    bool attachIfNeeded(Post &post) const;
    // The same, with the visual drawn on the shared thread pool while the main thread goes on: the post is read
    // before the drawing and fetched again after it, and the visual is attached only when the post still needs one
    // (not deleted, still without media, still eligible). True when it attached one. `context` must outlive the
    // call; this object may go first (its owner torn down): the drawing then ends with nothing attached.
    QCoro::Task<bool> drawOffThreadAndAttach(ModelContext &context, PersistentIdentifier postID) const;
    // JPEG bytes, or nothing when the renderer fails.
    static std::optional<QByteArray> render(const Post &post, const Project &project, VisualTemplate visualTemplate,
                                            VisualFormat format);

    // The first line of the text that is not empty, not a hashtag line and not the excluded text, cut at its first
    // sentence end, kept to 16 words, with emoji removed.
    static QString summaryLine(const QString &text, const QString &exclude);
    static VisualStyle style(const Project &project);
    static VisualContent content(const Post &post, const Project &project);

private:
    bool needsVisual(const Post &post) const;
    void attach(Post &post, const QByteArray &jpeg) const;

    const Settings &m_settings;
    UsageEventSink m_usageEvents;
    // Expires with this object: a drawing still on its way sees it gone and touches none of its members.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace vesko
