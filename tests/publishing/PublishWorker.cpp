// Publishes the due posts of a store file to the fake services it is pointed at, the way the application does
// after a start: the publications a stop interrupted are settled first, then scheduler passes run until nothing
// due is left. tst_PublishingRestart starts it with QProcess and kills it at chosen points.
//
// With --publish-now after the bases, it then presses "Publier maintenant" on every failed or partial post, as a
// user would after a crash.
//
// Usage: vesko_publish_worker STORE GRAPH_BASE VIDEO_BASE LINKEDIN_BASE [--publish-now]
// Exit code 0 once nothing due is left, 2 for bad arguments, 3 when the store cannot be opened or saved.
#include "backend/http/HttpClient.h"
#include "model/Post.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "publishing/platforms/LinkedInAPIClient.h"
#include "publishing/platforms/MetaGraphClient.h"
#include "support/FakeGraphApi.h"
#include "support/FakeLinkedInApi.h"
#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSettings>

#include <cstdio>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

bool hasDuePost(const ModelContext &context)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return context.fetchCount<Post>([&](const Post &post) {
        return post.statusRaw() == u"scheduled" && post.scheduledAt() && *post.scheduledAt() <= now;
    }) > 0;
}

QCoro::Task<int> publishDuePosts(QStringList arguments)
{
    std::unique_ptr<ModelContext> context;
    try {
        context = ModelContext::open(arguments.at(0), veskoSchema());
        context->setAutosaveEnabled(false);
        SocialPublisher::recoverInterruptedPublications(*context);
        context->save();
    } catch (const Error &e) {
        std::fprintf(stderr, "store: %s\n", qPrintable(e.message()));
        co_return 3;
    }

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(network);
    MetaGraphClient graph(http, MetaGraphEndpoints{QUrl(arguments.at(1)), QUrl(arguments.at(2))});
    LinkedInAPIClient linkedIn(http, LinkedInEndpoints{QUrl(arguments.at(3))});
    test::InMemorySecretStore keychain;
    keychain.save(FakeGraphApi::pageToken, u"social.facebook.page-1"_s);
    keychain.save(FakeLinkedInApi::memberToken, u"social.linkedin.abc"_s);

    SocialPublisher::Clients clients;
    clients.keychain = &keychain;
    clients.graph = &graph;
    clients.linkedIn = [&linkedIn](QString author, QString token, QString text, QList<PublishableMedia> media) {
        return linkedIn.post(std::move(author), std::move(token), std::move(text), std::move(media));
    };
    SocialPublisher publisher(clients);
    QSettings backing(arguments.at(0) + u".ini"_s, QSettings::IniFormat);
    Settings settings(backing);
    PublishScheduler scheduler(publisher, settings);
    scheduler.setContext(context.get());
    for (int pass = 0; pass < 5 && hasDuePost(*context); ++pass)
        co_await scheduler.tick();
    if (arguments.value(4) == u"--publish-now") {
        const QList<Post *> unfinished = context->fetch<Post>([](const Post &post) {
            return post.status() == PostStatus::failed || post.status() == PostStatus::partial;
        });
        QList<PersistentIdentifier> ids;
        for (const Post *post : unfinished)
            ids.append(post->persistentModelID());
        for (const PersistentIdentifier &id : std::as_const(ids))
            co_await scheduler.publishNow(id);
    }
    try {
        context->save();
    } catch (const Error &e) {
        std::fprintf(stderr, "store: %s\n", qPrintable(e.message()));
        co_return 3;
    }
    co_return hasDuePost(*context) ? 4 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 4 && (arguments.size() != 5 || arguments.at(4) != u"--publish-now")) {
        std::fprintf(stderr, "usage: vesko_publish_worker STORE GRAPH_BASE VIDEO_BASE LINKEDIN_BASE [--publish-now]\n");
        return 2;
    }
    return QCoro::waitFor(publishDuePosts(arguments));
}
