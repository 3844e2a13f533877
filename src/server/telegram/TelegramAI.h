#pragma once
// The AI side of the bot: the provider made of the key the user entrusted, the check of that key, and the turn of
// a message into post proposals for the user's projects.
#include "ai/AIProvider.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QTimeZone>
#include <QUrl>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

struct TelegramAIKey {
    QString provider; // "claude", "openai", "gemini"
    QString apiKey;
    QString model;     // empty: the provider's usual text model
    QString workspace; // Claude only
};

// A proposal the AI made, before it is stored.
struct TelegramDraftProposal {
    QString projectId;
    QString projectName;
    QString title;
    QString scheduledAt; // UTC "yyyy-MM-ddTHH:mm:ssZ", or empty
    QStringList platforms;
    QJsonArray variants; // [{"platform", "text"}]
};

struct TelegramAIAnswer {
    QString reply;    // a short line for the user, possibly empty
    QString question; // what the AI needs to know before proposing, possibly empty
    QList<TelegramDraftProposal> proposals;
};

namespace TelegramAI {

// The moment a wall clock in `zone` shows `time` on `day`; a time in the gap of a change to summer time moves
// forward by the gap.
QDateTime wallClockIn(const QDate &day, const QTime &time, const QTimeZone &zone);
// The date of a proposal as the AI wrote it: RFC 3339 with its offset, or a wall-clock time read in `zone`; invalid
// when it is neither.
QDateTime proposalDate(const QString &text, const QTimeZone &zone);

bool isKnownProvider(const QString &provider);
QString defaultModel(const QString &provider);
// The provider for `key`; `bases` may name another address per provider. `network` must outlive it.
std::unique_ptr<AIProvider> makeProvider(const TelegramAIKey &key, QNetworkAccessManager *network,
                                         const QHash<QString, QUrl> &bases);
// One small request; throws what the provider throws.
QCoro::Task<> check(AIProvider &provider);
// The request that turns `message` into at most `maxPosts` proposals for `projects` (the profiles the desktop
// synced), written at `now` in the user's time `zone`.
AITextRequest proposalRequest(const QString &message, const QJsonArray &projects, int maxPosts, const QDateTime &now,
                              const QTimeZone &zone);
// The AI's answer read leniently: proposals naming no known project are kept only when there is one project;
// unknown platforms and malformed dates are dropped, and a date without offset is read in the user's `zone`; at
// most `maxPosts`. Throws std::runtime_error (French) when the text holds no JSON object.
TelegramAIAnswer readAnswer(const QString &text, const QJsonArray &projects, int maxPosts, const QTimeZone &zone);
// Whether `id` is shaped like a zone id: parts of letters, digits, "_", "+" and "-" joined by single "/" (no "."
// or ".." part, no leading "/"), or Qt's offset form "UTC+01:00"; at most 64 characters. The zone database reads
// an id as a path under its folder: only such an id may ever reach it.
bool isZoneIdShape(const QString &id);
// Whether `id` is a zone id the zone database knows, aliases included ("Etc/UTC", "US/Eastern"); the database is
// only asked about an id of the right shape.
bool isKnownZoneId(const QString &id);
// The user's time zone from its stored IANA id; UTC when there is none or it is unknown, and UTC with a log line
// when it is not shaped like a zone id (never looked up).
QTimeZone userZone(const QString &id);

} // namespace TelegramAI

} // namespace vesko
