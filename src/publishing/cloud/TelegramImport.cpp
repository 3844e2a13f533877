// The import of the Telegram bot's proposals as posts.
#include "publishing/cloud/TelegramService.h"

#include "backend/AccountStore.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudStatusMerge.h"

#include <QJsonArray>
#include <QSet>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

Project *telegramImportProject(const QList<Project *> &projects, const TelegramProposal &proposal)
{
    if (proposal.projectId) {
        for (Project *project : projects) {
            if (project->cloudID() == *proposal.projectId)
                return project;
        }
    }
    if (proposal.projectName) {
        for (Project *project : projects) {
            if (project->name() == *proposal.projectName)
                return project;
        }
    }
    return nullptr;
}

// Inserts the post made of the proposal, with its five variants, in `project`.
void telegramImportPost(const TelegramProposal &proposal, ModelContext &context, Project &project, const QDateTime &now)
{
    QSet<SocialPlatform> enabled;
    for (const QString &raw : proposal.platforms.value_or(QStringList())) {
        if (const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(raw))
            enabled.insert(*platform);
    }
    const QList<TelegramProposal::Variant> variants = proposal.variants.value_or(QList<TelegramProposal::Variant>());
    const QString title = proposal.title.value_or(QString());
    const QString body = !variants.isEmpty() ? variants.constFirst().text : title;
    const std::optional<QDateTime> when = proposal.scheduledAt ? parseCloudTimestamp(*proposal.scheduledAt)
                                                               : std::nullopt;
    const bool scheduled = proposal.status == u"scheduled";

    auto post = std::make_unique<Post>(title, body, when, scheduled ? PostStatus::scheduled : PostStatus::draft);
    Post *raw = post.get();
    context.insert(std::move(post));
    QList<PostVariant *> made;
    for (const SocialPlatform platform : SocialPlatforms::selectable()) {
        QString text = body;
        for (const TelegramProposal::Variant &variant : variants) {
            if (variant.platform == rawValue(platform)) {
                text = variant.text;
                break;
            }
        }
        made.append(context.insert(std::make_unique<PostVariant>(platform, text, enabled.contains(platform))));
    }
    raw->setVariants(made);
    raw->setProject(&project);
    if (scheduled && proposal.cloudPostId) {
        raw->setCloudID(*proposal.cloudPostId);
        raw->setCloudSyncedAt(now);
        raw->setCloudFingerprint(makeCloudFingerprint(*raw));
    }
}

} // namespace

QCoro::Task<> TelegramService::importProposals(ModelContext &context)
{
    // The scheduler and the settings page may both ask: a second import at once would make the same posts twice.
    if (m_importing || !serverClient())
        co_return;
    m_importing = true;
    QPointer<TelegramService> self(this);
    const QString userID = m_userID;

    QList<TelegramProposal> proposals;
    try {
        QueryItems query;
        query.insert(u"status"_s, u"draft,scheduled"_s);
        query.insert(u"notImported"_s, u"true"_s);
        query.insert(u"limit"_s, QString::number(importLimit));
        const QJsonObject reply = co_await request(u"proposals"_s, query, QByteArrayLiteral("GET"), std::nullopt);
        proposals = TelegramReplies::proposalPage(reply);
    } catch (const std::exception &) {
        if (self)
            m_importing = false;
        co_return;
    }
    if (!self)
        co_return;
    if (m_userID != userID) {
        m_importing = false;
        co_return;
    }

    // Proposals already made into posts whose acknowledgment failed: never made twice, acknowledged again.
    QStringList pending = unacknowledged(userID);
    const QSet<QString> alreadyImported(pending.cbegin(), pending.cend());
    QStringList imported;
    if (!proposals.isEmpty()) {
        const QList<Project *> projects = context.fetch<Project>();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const TelegramProposal &proposal : std::as_const(proposals)) {
            if (alreadyImported.contains(proposal.id) || imported.contains(proposal.id))
                continue;
            Project *project = telegramImportProject(projects, proposal);
            if (!project)
                continue;
            telegramImportPost(proposal, context, *project, now);
            imported.append(proposal.id);
        }
        try {
            context.save();
        } catch (const Error &) {
            // The posts stay in the context; the automatic save tries again.
        }
    }
    pending += imported;
    if (!pending.isEmpty())
        setUnacknowledged(userID, pending);

    if (!pending.isEmpty() && serverClient()) {
        try {
            QJsonObject body;
            body.insert(u"ids"_s, QJsonArray::fromStringList(pending));
            const QJsonObject reply = co_await request(u"imported"_s, {}, QByteArrayLiteral("POST"), body);
            TelegramReplies::integer(reply, u"updated"_s);
            if (self)
                setUnacknowledged(userID, {});
        } catch (const std::exception &) {
            // Kept: the next import acknowledges them again and skips them.
        }
    }
    if (!self)
        co_return;
    m_importing = false;
    if (imported.isEmpty())
        co_return;
    const QString count = QString::number(imported.size());
    setInfo(count + u" publication(s) importée(s) depuis Telegram."_s);
    if (m_usageEvents) {
        QMap<QString, QString> properties;
        properties.insert(u"source"_s, u"telegram"_s);
        properties.insert(u"count"_s, count);
        m_usageEvents(u"draft_created"_s, properties);
    }
}

} // namespace vesko
