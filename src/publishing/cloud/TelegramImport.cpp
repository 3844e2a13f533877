// The import of the Telegram bot's proposals as posts.
#include "publishing/cloud/TelegramService.h"

#include "backend/AccountStore.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "model/store/ReasonSentence.h"
#include "model/store/StoreError.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/CloudStatusMerge.h"
#include "publishing/cloud/CloudWithdrawal.h"
#include "publishing/cloud/TelegramImportLedger.h"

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

// What became of the backend's copy of a planned proposal.
enum class ImportedCopy {
    mirrored, // the backend holds it under its cloudPostId and publishes it
    gone,     // taken back: this computer publishes the post
    unknown,  // its take-back went unanswered: the post carries the id, held by the cloud service, not marked
};

// Inserts the post made of the proposal, with its five variants, in `project`.
Post *telegramImportPost(const TelegramProposal &proposal, ModelContext &context, Project &project,
                         const QDateTime &now, ImportedCopy copy)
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
    if (scheduled && proposal.cloudPostId && copy != ImportedCopy::gone)
        raw->setCloudID(*proposal.cloudPostId);
    if (scheduled && proposal.cloudPostId && copy == ImportedCopy::mirrored) {
        raw->setCloudSyncedAt(now);
        raw->setCloudFingerprint(makeCloudFingerprint(*raw));
    }
    return raw;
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
    const auto finish = [self] {
        if (self)
            self->m_importing = false;
    };
    const auto userLeft = [&] { return !self || m_userID != userID; };

    // Proposals of the claim under way already made into posts: never made twice. One whose post never reached the
    // store (a quit between the entry and the save) is made again.
    TelegramImportLedger ledger(m_settings);
    QList<TelegramImportLedger::Entry> pending;
    for (const TelegramImportLedger::Entry &entry : ledger.entries(userID)) {
        if (TelegramImportLedger::isStored(entry, context))
            pending.append(entry);
    }
    QSet<QString> alreadyImported;
    for (const TelegramImportLedger::Entry &entry : std::as_const(pending))
        alreadyImported.insert(entry.proposalID);

    QList<TelegramProposal> listed;
    try {
        QueryItems query;
        query.insert(u"status"_s, u"draft,scheduled"_s);
        query.insert(u"notImported"_s, u"true"_s);
        query.insert(u"limit"_s, QString::number(importLimit));
        const QJsonObject reply = co_await request(u"proposals"_s, query, QByteArrayLiteral("GET"), std::nullopt);
        listed = TelegramReplies::proposalPage(reply);
    } catch (const std::exception &) {
        finish();
        co_return;
    }
    if (userLeft()) {
        finish();
        co_return;
    }

    // A claim whose answer was lost or whose posts were not saved is sent again as it was: the backend gives its
    // proposals to it again, and to no other computer of the account. A new one names the proposals listed that
    // have a project here (the others stay on the backend until they have one) and those already made.
    const QList<Project *> projects = context.fetch<Project>();
    std::optional<TelegramImportLedger::Claim> claim = ledger.claim(userID);
    if (!claim) {
        QStringList ids(alreadyImported.cbegin(), alreadyImported.cend());
        for (const TelegramProposal &proposal : std::as_const(listed)) {
            if (!ids.contains(proposal.id) && telegramImportProject(projects, proposal))
                ids.append(proposal.id);
        }
        if (ids.isEmpty()) {
            try {
                ledger.setEntries(userID, {});
            } catch (const StoreError &) {
                // They name no post of the store, or they would be in the claim: cleared at the next import.
            }
            finish();
            co_return;
        }
        // On disk before it leaves: once it has, the backend may have given these proposals to this claim alone,
        // and only the claim sent again gets them back.
        claim = TelegramImportLedger::Claim{newLowercaseUuid(), ids};
        try {
            ledger.setClaim(userID, claim);
        } catch (const StoreError &error) {
            setLastError(
                withReason(u"Les propositions de Telegram n'ont pas été importées : la demande n'a pas pu être "
                           u"notée avant de partir. "_s,
                           error.message(), u"Elles le seront à la prochaine synchronisation."_s));
            finish();
            co_return;
        }
    }

    QList<TelegramProposal> proposals;
    try {
        QJsonObject body;
        body.insert(u"ids"_s, QJsonArray::fromStringList(claim->proposalIDs));
        body.insert(u"claim"_s, claim->name);
        const QJsonObject reply = co_await request(u"imported"_s, {}, QByteArrayLiteral("POST"), body);
        TelegramReplies::integer(reply, u"updated"_s);
        if (reply.contains(u"proposals"_s)) {
            proposals = TelegramReplies::proposalPage(reply);
        } else {
            // A backend that does not answer which proposals it gave acknowledged those listed.
            for (const TelegramProposal &proposal : std::as_const(listed)) {
                if (claim->proposalIDs.contains(proposal.id))
                    proposals.append(proposal);
            }
        }
    } catch (const std::exception &) {
        // Sent again at the next import.
        finish();
        co_return;
    }
    if (userLeft()) {
        finish();
        co_return;
    }

    // Planned for the cloud while it is switched off here: nothing here pulls its outcome, and this computer is the
    // one that publishes. The backend's copy is taken back first; one it keeps stays its to publish. Unanswered, the
    // backend may hold it or not: held by the cloud service as a push whose answer was lost, it is settled by a state
    // pull. Without the service to hold it, it stays the backend's.
    QSet<QString> takenBack;
    QSet<QString> unanswered;
    if (!storedBoolOrTrue(m_settings, CloudPublishingService::enabledKey)) {
        for (const TelegramProposal &proposal : std::as_const(proposals)) {
            if (proposal.status != u"scheduled" || !proposal.cloudPostId || alreadyImported.contains(proposal.id))
                continue;
            SupabaseClient *client = serverClient();
            if (!client)
                break;
            const CloudWithdrawal answer = co_await withdrawCloudPost(*client, *proposal.cloudPostId);
            if (userLeft()) {
                finish();
                co_return;
            }
            // Gone (404) is the claim's to say: no other computer was given this proposal.
            if (answer == CloudWithdrawal::withdrawn)
                takenBack.insert(proposal.id);
            else if (answer == CloudWithdrawal::failed)
                unanswered.insert(proposal.id);
        }
    }
    const QPointer<CloudPublishingService> cloud = m_cloud;

    QList<TelegramImportLedger::Entry> imported;
    QList<Post *> made;
    const QList<Project *> current = context.fetch<Project>();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSet<QString> seen;
    QStringList held;
    bool homeless = false;
    for (const TelegramProposal &proposal : std::as_const(proposals)) {
        if (alreadyImported.contains(proposal.id) || seen.contains(proposal.id))
            continue;
        // The backend gave it to this computer alone: a project gone meanwhile puts it in the first one.
        Project *project = telegramImportProject(current, proposal);
        if (!project)
            project = current.value(0);
        if (!project) {
            homeless = true;
            continue;
        }
        seen.insert(proposal.id);
        ImportedCopy copy = ImportedCopy::mirrored;
        if (takenBack.contains(proposal.id)) {
            copy = ImportedCopy::gone;
        } else if (unanswered.contains(proposal.id) && cloud) {
            copy = ImportedCopy::unknown;
            held.append(*proposal.cloudPostId);
        }
        Post *post = telegramImportPost(proposal, context, *project, now, copy);
        made.append(post);
        imported.append(TelegramImportLedger::entryFor(proposal.id, *post));
    }
    if (!imported.isEmpty()) {
        // On disk before the save: a quit right after the save still finds the entries, and the claim sent again
        // makes nothing twice. Neither written: nothing half kept, the posts go, and the claim stays, to be made
        // again at the next import. A copy whose take-back went unanswered is held before its post is saved too:
        // saved alone, the post would be this computer's to publish after a restart.
        std::optional<QString> notKept;
        bool holding = false;
        try {
            if (!held.isEmpty()) {
                cloud->holdUnansweredImports(held, userID);
                holding = true;
            }
            ledger.setEntries(userID, pending + imported);
            context.save();
        } catch (const Error &error) {
            notKept = error.message();
        }
        if (notKept) {
            for (Post *post : std::as_const(made))
                context.deleteObject(post);
            if (holding && cloud)
                cloud->forgetUnansweredImports(held);
            try {
                ledger.setEntries(userID, pending);
            } catch (const StoreError &) {
                // Entries naming posts never saved are made again: the store does not hold them.
            }
            setLastError(u"Les propositions reçues de Telegram n'ont pas pu être enregistrées ("_s + *notKept
                         + u") : elles seront importées de nouveau à la prochaine synchronisation."_s);
            finish();
            co_return;
        }
    }
    // Without any project, the claim waits for one. Otherwise the claim goes first, then its entries: entries left
    // without their claim only name posts already made, whereas a claim left without its entries would be sent
    // again and make its posts twice.
    try {
        if (homeless) {
            ledger.setEntries(userID, pending + imported);
        } else {
            ledger.setClaim(userID, std::nullopt);
            ledger.setEntries(userID, {});
        }
    } catch (const StoreError &) {
        // What the file holds still names the claim with what it made: the next import sends it again and makes
        // nothing twice.
    }
    finish();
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
