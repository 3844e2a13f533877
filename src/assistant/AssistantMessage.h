#pragma once
// One turn of the assistant's conversation and the steps of the thinking timeline shown while a request is
// planned. Plain values kept in memory by AssistantStore; nothing here is stored.
#include "assistant/AssistantPlan.h"
#include "assistant/PromptEntityExtractor.h"
#include "model/store/PersistentIdentifier.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace vesko {

struct AssistantMessage {
    enum class Role { user, assistant };

    QUuid id = QUuid::createUuid();
    Role role = Role::user;
    QString text;                                   // the user's trimmed sentence, the plan's message or an error
    QList<PersistentIdentifier> projectIDs;         // user: the projects the request targets
    QList<AssistantPlan::Question> questions;       // assistant: at most three
    QList<PersistentIdentifier> postIDs;            // assistant: the drafts the request created
    PromptEntityExtractor::Constraints constraints; // user: the sentence's explicit constraints
    QSet<QString> ignoredEntityKeys;                // user: the entity keys dismissed before sending
    QStringList adjustments;                        // assistant: the notes of the plan application
    bool isError = false;
    QDateTime date = QDateTime::currentDateTimeUtc();

    friend bool operator==(const AssistantMessage &a, const AssistantMessage &b);
};

// The thinking timeline; compared by raw value, only ever moved forward by a request.
enum class AssistantStep { reading = 0, dates = 1, writing = 2, checking = 3 };

namespace AssistantSteps {
QList<AssistantStep> allCases();
} // namespace AssistantSteps

int rawValue(AssistantStep step);
// The French title, looked up through the translation tables.
QString title(AssistantStep step);

// The folded form of a project name: case and accents folded, then only letters and digits kept
// ("Café Lumière 2" gives "cafelumiere2"). Used to match names in plans and to key the news cache.
QString projectNameKey(const QString &name);

} // namespace vesko

Q_DECLARE_METATYPE(vesko::AssistantMessage)
