#pragma once
// The assistant prompt's pictures for "--shot": "assistant-editor" (badges, chips and suggestions) and
// "assistant-dictation" (listening with a level, and the refusal banner), each also "-dark".
#include <QStringList>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;

QStringList assistantShotNames();
// Returns the process exit status; prints the file written.
int drawAssistantShot(ModelContext &store, QNetworkAccessManager &network, const QString &name);

} // namespace vesko
