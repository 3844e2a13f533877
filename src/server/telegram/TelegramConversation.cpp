// What the bot says: a message of the paired chat goes to the AI with the user's project profiles and comes back
// as proposals with their three buttons; a button press plans, keeps as a draft or ignores a proposal. Texts sent
// to Telegram are HTML, with everything the user or the AI wrote escaped.
#include "server/BackendServer.h"
#include "server/telegram/TelegramAI.h"
#include "server/telegram/TelegramBridge.h"
#include "server/telegram/TelegramRows.h"

#include "ai/AIProviderError.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Display names for the bot's messages. A code missing here is shown as written.
const QHash<QString, QString> telegramConversationPlatformNames = {{u"facebook"_s, u"Facebook"_s},
                                                                   {u"instagram"_s, u"Instagram"_s},
                                                                   {u"linkedin"_s, u"LinkedIn"_s},
                                                                   {u"x"_s, u"X"_s},
                                                                   {u"tiktok"_s, u"TikTok"_s}};

// '&' is replaced first. Otherwise the '&' of the "&lt;" and "&gt;" produced would be escaped
// again. These three characters are what Telegram's HTML mode needs escaped in text.
QString telegramConversationEscape(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
    return escaped;
}

TelegramOutgoing telegramConversationLine(const QString &html, const QString &kind)
{
    // A plain line with no keyboard and no callback id.
    return TelegramOutgoing{html, kind, std::nullopt, QString()};
}

// One proposal as the bot shows it, its date in the user's zone.
QString telegramConversationProposal(const TelegramDraftProposal &proposal, int index, int count, const QTimeZone &zone)
{
    QStringList platforms;
    for (const QString &platform : proposal.platforms)
        platforms << telegramConversationPlatformNames.value(platform, platform);
    // For example, "Proposition 2/3 · Mon projet" in bold, with the project name escaped.
    QString html = u"<b>Proposition %1/%2 · %3</b>\n"_s.arg(index).arg(count).arg(
        telegramConversationEscape(proposal.projectName));
    if (!proposal.title.isEmpty())
        html += u"<b>"_s + telegramConversationEscape(proposal.title) + u"</b>\n"_s;
    // scheduledAt is readAnswer's UTC "…Z" form. An empty value parses invalid and shows "sans
    // date".
    const QDateTime date = QDateTime::fromString(proposal.scheduledAt, Qt::ISODate);
    // Quoted in the format so "UTC" prints literally. It tells a user with no stored zone that the
    // time shown is not their local time.
    const QString shownZone = zone == QTimeZone::utc() ? u" 'UTC'"_s : QString();
    html += date.isValid() ? u"🗓 "_s + date.toTimeZone(zone).toString(u"dd/MM/yyyy HH:mm"_s + shownZone) + u'\n'
                           : u"🗓 sans date\n"_s;
    if (!platforms.isEmpty())
        html += u"📱 "_s + platforms.join(u", "_s) + u'\n';
    const QJsonArray variants = proposal.variants;
    if (!variants.isEmpty())
        html += u"\n"_s + telegramConversationEscape(variants.first().toObject().value(u"text"_s).toString());
    return html;
}

QJsonObject telegramConversationButtons(const QString &proposalId)
{
    // callback_data is a one-letter choice, a colon and the proposal id. decide splits it on the
    // first colon.
    const QJsonArray row{QJsonObject{{u"text"_s, u"Planifier"_s}, {u"callback_data"_s, u"s:"_s + proposalId}},
                         QJsonObject{{u"text"_s, u"Brouillon"_s}, {u"callback_data"_s, u"d:"_s + proposalId}},
                         QJsonObject{{u"text"_s, u"Ignorer"_s}, {u"callback_data"_s, u"i:"_s + proposalId}}};
    return QJsonObject{{u"inline_keyboard"_s, QJsonArray{row}}};
}

} // namespace

// Nothing is written here. Every database effect goes into `write`, which the caller runs in the
// update's transaction.
QCoro::Task<QList<TelegramOutgoing>> TelegramBridge::converse(TelegramBotRow bot, QString text,
                                                              std::function<void()> &write)
{
    // The AI call suspends the coroutine. If the bridge is destroyed meanwhile, `self` becomes
    // null and is checked on resume.
    QPointer<TelegramBridge> self(this);
    const QString userId = bot.userId;
    const QString incoming = telegramConversationEscape(text);
    // Set before any early return, so a refused message is still logged. It is replaced at the end
    // by a writer that also stores the proposals.
    write = [this, userId, incoming] { logMessage(userId, u"in"_s, incoming, u"text"_s); };
    if (!bot.enabled)
        co_return QList<TelegramOutgoing>{telegramConversationLine(
            u"⏸ Le bot est en pause. Réactive-le dans VeskoDesk pour recevoir des propositions."_s, u"info"_s)};
    if (bot.aiKey.isEmpty())
        co_return QList<TelegramOutgoing>{telegramConversationLine(
            u"⚠️ Aucune clé IA n'est confiée au bot. Confie-en une dans VeskoDesk, Réglages › Telegram."_s,
            u"error"_s)};
    QJsonArray projects;
    // Profiles come in the desktop's order. A profile that does not parse still adds an empty
    // object, which readAnswer can never match by id or name.
    QSqlQuery rows = m_server.m_db->exec(u"SELECT profile FROM cloud_projects WHERE user_id = ? ORDER BY position"_s,
                                         {userId});
    while (rows.next())
        projects.append(QJsonDocument::fromJson(rows.value(0).toString().toUtf8()).object());
    if (projects.isEmpty())
        co_return QList<TelegramOutgoing>{telegramConversationLine(
            u"⚠️ Je ne connais encore aucun de tes projets. Ouvre VeskoDesk connecté à ton compte pour les "
            u"synchroniser, puis réécris-moi."_s,
            u"error"_s)};

    // Checked before the AI is asked: the user's key pays for what would be thrown away.
    if (const std::optional<QString> full = m_server.makeRoomForProposals(userId, bot.maxPosts))
        co_return QList<TelegramOutgoing>{telegramConversationLine(telegramConversationEscape(*full), u"error"_s)};

    const TelegramAIKey key{bot.aiProvider, bot.aiKey, bot.aiModel, bot.aiWorkspace};
    // The provider lives only for this call and uses the server's network manager and configured
    // base addresses.
    const std::unique_ptr<AIProvider> provider = TelegramAI::makeProvider(key, &m_server.m_network,
                                                                          m_server.m_config.aiBases);
    const QTimeZone zone = TelegramAI::userZone(bot.timeZone);
    TelegramAIAnswer answer;
    QString failure;
    // Provider errors (Error) and readAnswer's std::runtime_error both end up as the text of
    // `failure`, shown to the user escaped.
    try {
        const QString reply = co_await provider->generateText(TelegramAI::proposalRequest(
            text, projects, bot.maxPosts, QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC), zone));
        answer = TelegramAI::readAnswer(reply, projects, bot.maxPosts, zone);
    } catch (const Error &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The bridge is gone: no reply is returned.
    if (!self)
        co_return {};
    // `failure` stays a null string unless a catch block ran.
    if (!failure.isNull())
        co_return QList<TelegramOutgoing>{telegramConversationLine(
            u"⚠️ L'IA n'a pas pu répondre : "_s + telegramConversationEscape(failure), u"error"_s)};
    if (answer.proposals.isEmpty()) {
        // With no proposals, the user sees the AI's question first, then its reply, then a default
        // request for detail.
        const QString question = !answer.question.isEmpty() ? answer.question
                                 : !answer.reply.isEmpty()
                                     ? answer.reply
                                     : u"Je n'ai rien trouvé à proposer. Peux-tu préciser ta demande ?"_s;
        co_return QList<TelegramOutgoing>{
            telegramConversationLine(telegramConversationEscape(question), u"question"_s)};
    }

    QList<TelegramOutgoing> outgoing;
    if (!answer.reply.isEmpty())
        outgoing.append(telegramConversationLine(telegramConversationEscape(answer.reply), u"text"_s));
    QStringList ids;
    // Each proposal gets a fresh random id. The same id goes into its buttons and its stored row,
    // so a later button press finds the row.
    for (qsizetype i = 0; i < answer.proposals.size(); ++i) {
        ids << ServerCrypto::randomName();
        TelegramOutgoing line = telegramConversationLine(
            telegramConversationProposal(answer.proposals.at(i), int(i + 1), int(answer.proposals.size()), zone),
            u"proposals"_s);
        line.markup = telegramConversationButtons(ids.last());
        outgoing.append(line);
    }
    const QList<TelegramDraftProposal> drafts = answer.proposals;
    const qint64 now = nowMs();
    // Everything is captured by value because the caller runs this after the coroutine returns.
    write = [this, userId, incoming, ids, drafts, now] {
        logMessage(userId, u"in"_s, incoming, u"text"_s);
        for (qsizetype i = 0; i < drafts.size(); ++i) {
            const TelegramDraftProposal &draft = drafts.at(i);
            // created_at is now + i, so proposals keep their display order even within one
            // millisecond (now, now+1, now+2). An empty date is stored as NULL.
            m_server.m_db->exec(
                u"INSERT INTO telegram_proposals (user_id, id, project_id, project_name, title, scheduled_at, "
                u"platforms, variants, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'proposed', ?)"_s,
                {userId, ids.at(i), draft.projectId, draft.projectName, draft.title,
                 draft.scheduledAt.isEmpty() ? QVariant() : QVariant(draft.scheduledAt),
                 QString::fromUtf8(
                     QJsonDocument(QJsonArray::fromStringList(draft.platforms)).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(draft.variants).toJson(QJsonDocument::Compact)), now + i});
        }
    };
    co_return outgoing;
}

// Only builds the closure. No row is read or changed until the caller runs it inside the update's
// transaction.
std::function<void()> TelegramBridge::decide(const TelegramBotRow &bot, const QString &data, const QString &callbackId,
                                             std::shared_ptr<QList<TelegramOutgoing>> out)
{
    const QString userId = bot.userId;
    return [this, userId, data, callbackId, out] {
        // For data "s:abc", choice is "s" and id is "abc". section(':', 1) keeps everything after
        // the first colon.
        const QString choice = data.section(u':', 0, 0);
        const QString id = data.section(u':', 1);
        // These lines answer the button press itself through callbackId and are not logged in the
        // conversation. The chat lines are appended to `out` separately.
        const auto answer = [&](const QString &text) {
            TelegramOutgoing line = telegramConversationLine(text, QString());
            line.callbackId = callbackId;
            line.logged = false;
            out->append(line);
        };
        Database &db = *m_server.m_db;
        // On PostgreSQL the row is locked for the transaction, so two presses on one proposal are
        // decided one after the other. The other database gets no lock clause.
        const QString lock = db.isPostgres() ? u" FOR UPDATE"_s : QString();
        QSqlQuery row = db.exec(u"SELECT status, title, project_id, scheduled_at, platforms, variants "
                                u"FROM telegram_proposals WHERE user_id = ? AND id = ?"_s
                                    + lock,
                                {userId, id});
        // An unknown choice letter is answered like a missing proposal.
        if (!row.next() || (choice != u"s" && choice != u"d" && choice != u"i")) {
            answer(u"Proposition introuvable."_s);
            return;
        }
        // Only a "proposed" row can be decided. A second press, or a press after another choice,
        // changes nothing.
        if (row.value(0).toString() != u"proposed") {
            answer(u"Décision déjà prise."_s);
            return;
        }
        const QString title = row.value(1).toString();
        const QString shown = u"« "_s + telegramConversationEscape(title.isEmpty() ? u"Sans titre"_s : title) + u" »"_s;
        QString status;
        QString cloudPostId;
        QString line;
        if (choice == u"s") {
            status = u"scheduled"_s;
            QString refusal;
            cloudPostId = planCloudPost(
                userId, row.value(2).toString(), title, row.value(3).toString(),
                QJsonDocument::fromJson(row.value(4).toString().toUtf8()).toVariant().toStringList(),
                QJsonDocument::fromJson(row.value(5).toString().toUtf8()).array(), refusal);
            if (!refusal.isEmpty()) {
                // The proposal stays open: it may be planned once there is room.
                answer(u"Non planifiée"_s);
                // The update below is skipped, so the status stays "proposed" and the buttons
                // still work.
                out->append(telegramConversationLine(u"⚠️ "_s + shown + u" n'est pas planifiée. "_s
                                                         + telegramConversationEscape(refusal),
                                                     u"error"_s));
                return;
            }
            // An empty id means planCloudPost planned nothing on the server: no date, no stored
            // project or no connected platform. The proposal is then left for the desktop to pick
            // up.
            line = cloudPostId.isEmpty()
                       ? u"📅 "_s + shown + u" est planifiée : elle arrive dans ton calendrier VeskoDesk."_s
                       : u"📅 "_s + shown + u" est planifiée et partira à son heure, même ordinateur éteint."_s;
            answer(u"Planifiée"_s);
        } else if (choice == u"d") {
            status = u"draft"_s;
            line = u"📝 "_s + shown + u" est gardée en brouillon dans VeskoDesk."_s;
            answer(u"Brouillon"_s);
        } else {
            status = u"ignored"_s;
            line = u"🗑 "_s + shown + u" est ignorée."_s;
            answer(u"Ignorée"_s);
        }
        // cloud_post_id is NULL for drafts, ignored proposals and schedules with no server post.
        db.exec(u"UPDATE telegram_proposals SET status = ?, cloud_post_id = ? WHERE user_id = ? AND id = ?"_s,
                {status, cloudPostId.isEmpty() ? QVariant() : QVariant(cloudPostId), userId, id});
        out->append(telegramConversationLine(line, u"text"_s));
    };
}

QString TelegramBridge::planCloudPost(const QString &userId, const QString &projectId, const QString &title,
                                      const QString &scheduledAt, const QStringList &platforms,
                                      const QJsonArray &variants, QString &refusal)
{
    const QDateTime date = QDateTime::fromString(scheduledAt, Qt::ISODate);
    // Returns empty with `refusal` unset. decide still marks the proposal as scheduled.
    if (!date.isValid() || projectId.isEmpty())
        return {};
    Database &db = *m_server.m_db;
    const std::optional<QVariant> profile = db.scalar(
        u"SELECT profile FROM cloud_projects WHERE user_id = ? AND project_id = ?"_s, {userId, projectId});
    if (!profile)
        return {};
    QHash<QString, QString> accounts; // platform -> the project's account on it
    for (const QJsonValue &connection :
         QJsonDocument::fromJson(profile->toString().toUtf8()).object().value(u"connections"_s).toArray()) {
        const QJsonObject account = connection.toObject();
        // The first connection listed for a platform decides its account.
        if (!accounts.contains(account.value(u"platform"_s).toString()))
            accounts.insert(account.value(u"platform"_s).toString(), account.value(u"externalId"_s).toString());
    }
    QStringList planned;
    // Requested platforms the project has no account on are dropped. If none are left, nothing is
    // planned.
    for (const QString &platform : platforms) {
        if (accounts.contains(platform))
            planned << platform;
    }
    if (planned.isEmpty())
        return {};
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Fallback for platforms without their own variant: the first variant's text, or the title
    // when there are no variants. For example, with x and linkedin planned and a single linkedin
    // variant, x gets that linkedin text.
    const QString fallback = variants.isEmpty() ? title : variants.first().toObject().value(u"text"_s).toString();
    QHash<QString, QString> texts;
    for (const QString &platform : std::as_const(planned)) {
        QString text = fallback;
        for (const QJsonValue &variant : variants) {
            if (variant.toObject().value(u"platform"_s).toString() == platform) {
                text = variant.toObject().value(u"text"_s).toString();
                break;
            }
        }
        texts.insert(platform, text);
    }
    qint64 before = 0;
    // All the texts plus the title are checked against the account's limits first. refusePending
    // runs only if that passes, with one pending job per planned platform. `before` is filled here
    // and handed to countStoredPost.
    std::optional<BackendServer::AccountRefusal> refused = m_server.refuseStoredPost(
        userId, id, QStringList(texts.values()) << title, QJsonArray(), before);
    if (!refused)
        refused = m_server.refusePending(userId, id, int(planned.size()));
    if (refused) {
        refusal = refused->message;
        return {};
    }
    const qint64 now = nowMs();
    // The post's date is stored as epoch milliseconds, while telegram_proposals keeps the ISO
    // string. The post has no media.
    db.exec(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
            u"VALUES (?, ?, ?, ?, '[]', ?, ?)"_s,
            {userId, id, title, date.toMSecsSinceEpoch(), now, now});
    // One pending job per planned platform, carrying that platform's account id and text.
    for (const QString &platform : std::as_const(planned))
        db.exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, scheduled_at, "
                u"updated_at) VALUES (?, ?, ?, ?, ?, 'pending', ?, ?)"_s,
                {userId, id, platform, accounts.value(platform), texts.value(platform), date.toMSecsSinceEpoch(), now});
    // Counted only after the post and its jobs are written. Like the inserts, this runs in the
    // caller's transaction.
    m_server.countStoredPost(userId, id, before);
    return id;
}

} // namespace vesko
