#pragma once
// What the assistant page's views need of the application; every reference must outlive the views.
#include "model/store/PersistentIdentifier.h"

#include <QMap>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class AssistantStore;
class ModelContext;
class PublishScheduler;
class Settings;

struct AssistantServices {
    using UsageEventSink = std::function<void(const QString &, const QMap<QString, QString> &)>;
    ModelContext &context;
    Settings &settings;
    AssistantStore &store;
    AIService &ai;
    QNetworkAccessManager *network = nullptr; // dictation's transcription server; may be none
    PublishScheduler *scheduler = nullptr;    // posts being published are left alone; may be none
    UsageEventSink usageEvents;               // may be empty
    // Presents the post detail sheet; false when another sheet is open or none can be made.
    std::function<bool(const PersistentIdentifier &post)> openPost;
    // Presents the profile sheet of a project; false when refused.
    std::function<bool(const PersistentIdentifier &project)> openProjectProfile;
    // Opens the application's settings (AI keys).
    std::function<void()> openSettings;
};

} // namespace vesko
