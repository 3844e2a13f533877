#pragma once
// The assistant's pictures for "--shot", each also "-dark": "assistant-editor" (badges, chips and suggestions),
// "assistant-dictation" (listening with a level, and the refusal banner), and the page: "assistant-empty",
// "assistant-conversation", "assistant-questions", "assistant-thinking" and "assistant-no-ai", drawn against a
// fake Claude on this computer.
#include <QStringList>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;
class Settings;

QStringList assistantShotNames();
// Returns the process exit status; prints the file written.
int drawAssistantShot(ModelContext &store, Settings &settings, QNetworkAccessManager &network, const QString &name);

} // namespace vesko
