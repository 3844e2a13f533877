// Publishing on a bad network: a relay in front of each fake service breaks the request that creates the post
// (a 500 before or after the service processed it, the answer lost, a time-out, the request cut, or the service's
// acceptance unreadable: without the identifier, not JSON, cut in its body), sometimes the one look at the recent
// posts that follows too, and each row checks how many posts the service created and what the variant says. Never two
// creations; "published" only when the service created it; the unknown outcome whenever it may have, waiting for the
// user. Then the user presses "Publier maintenant" again (nothing is sent) and settles the variant as someone who
// checked the network would: "Déjà publié" when the post is there (nothing is sent, ever), "Publier à nouveau" when it
// is not (sent once).
#include "PublishingFixture.h"

#include "support/FaultProxy.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Fault = FaultProxy::Fault;

// Long enough for a loaded machine to answer a healthy request, short enough for the time-out rows.
constexpr std::chrono::milliseconds kShortTimeout = 2000ms;

} // namespace

class tst_PublishingFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creationRequestFaults_data();
    void creationRequestFaults();
    void stackTornDownMidPublication_data();
    void stackTornDownMidPublication();
};

void tst_PublishingFaults::creationRequestFaults_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("lookupFails");
    QTest::addColumn<int>("created");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("status"); // the answer the relay puts in the service's place
    QTest::addColumn<QByteArray>("body");

    const struct {
        const char *name;
        SocialPlatform platform;
    } platforms[] = {
        {"Facebook", SocialPlatform::facebook},
        {"Instagram", SocialPlatform::instagram},
        {"LinkedIn", SocialPlatform::linkedin},
        {"X", SocialPlatform::x},
    };
    const QByteArray serverError = R"({"error":{"message":"Internal error"}})";
    const struct {
        const char *name;
        Fault fault;
        bool serviceProcessed;
        int status;
        QByteArray body;
    } faults[] = {
        {"500 before the service", Fault::answerBeforeService, false, 500, serverError},
        {"500 after the service", Fault::answerAfterService, true, 500, serverError},
        {"answer lost after the service", Fault::closeAfterService, true, 500, serverError},
        {"time-out", Fault::withholdAnswer, true, 500, serverError},
        {"request cut", Fault::cutRequest, false, 500, serverError},
        // The service took the post; its answer cannot say which one it is.
        {"accepted without its identifier", Fault::answerAfterService, true, 201, R"({"success":true})"},
        {"accepted, body not JSON", Fault::answerAfterService, true, 200, "<html><body>OK</body></html>"},
        {"accepted, body cut", Fault::cutAnswer, true, 201, R"({"id":"1","data":{"id":"1"}})"},
    };
    for (const auto &p : platforms) {
        for (const auto &f : faults) {
            // Every client looks once at what was published before calling the outcome unknown.
            QTest::addRow("%s, %s", p.name, f.name)
                << int(p.platform) << int(f.fault) << false << (f.serviceProcessed ? 1 : 0)
                << (f.serviceProcessed ? u"published"_s : u"failed"_s) << f.status << f.body;
            if (f.serviceProcessed)
                QTest::addRow("%s, %s, the look failing", p.name, f.name)
                    << int(p.platform) << int(f.fault) << true << 1 << u"failed"_s << f.status << f.body;
        }
    }
}

void tst_PublishingFaults::creationRequestFaults()
{
    QFETCH(int, platform);
    QFETCH(int, fault);
    QFETCH(bool, lookupFails);
    QFETCH(int, created);
    QFETCH(QString, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const auto target = SocialPlatform(platform);

    PublishingFixture f;
    FaultProxy graphProxy(f.graph.graphBase());
    FaultProxy linkedInProxy(f.linkedIn.restBase());
    FaultProxy xProxy(f.x.apiBase());
    MetaGraphEndpoints graph{graphProxy.through(f.graph.graphBase()), graphProxy.through(f.graph.videoBase())};
    graph.formTimeout = kShortTimeout;
    f.graphClient = std::make_unique<MetaGraphClient>(f.net.http, graph, RecordingSleeper().sleeper());
    LinkedInEndpoints linkedIn{linkedInProxy.through(f.linkedIn.restBase())};
    linkedIn.restTimeout = kShortTimeout;
    f.linkedInClient = std::make_unique<LinkedInAPIClient>(f.net.http, linkedIn, RecordingSleeper().sleeper());
    XEndpoints x{xProxy.through(f.x.apiBase())};
    x.createPostTimeout = kShortTimeout;
    f.xClient = std::make_unique<XAPIClient>(f.net.http, x, RecordingSleeper().sleeper());

    FaultProxy::Rule rule;
    rule.method = "POST";
    rule.fault = Fault(fault);
    rule.status = status;
    rule.body = body;
    // A request cut after its first bytes; an answer cut after the first bytes of its body, before the identifier.
    rule.cutAfterBytes = rule.fault == Fault::cutAnswer ? 4 : 60;
    FaultProxy *proxy = nullptr;
    QString lookupPath;
    switch (target) {
    case SocialPlatform::facebook:
        rule.pathEnding = u"/feed"_s;
        lookupPath = u"/posts"_s;
        proxy = &graphProxy;
        break;
    case SocialPlatform::instagram:
        rule.pathEnding = u"/media_publish"_s;
        // The look reads the container, then the account's newest media: the second step fails.
        lookupPath = u"/media"_s;
        proxy = &graphProxy;
        break;
    case SocialPlatform::linkedin:
        rule.pathEnding = u"/posts"_s;
        lookupPath = u"/posts"_s;
        proxy = &linkedInProxy;
        break;
    default:
        rule.pathEnding = u"/tweets"_s;
        lookupPath = u"/tweets"_s;
        proxy = &xProxy;
        break;
    }
    proxy->addRule(rule);
    if (lookupFails) {
        FaultProxy::Rule look;
        look.method = "GET";
        look.pathEnding = lookupPath;
        look.fault = Fault::answerBeforeService;
        proxy->addRule(look);
    }

    const auto creations = [&] {
        qsizetype count = 0;
        switch (target) {
        case SocialPlatform::facebook:
        case SocialPlatform::instagram: {
            const QString owner = target == SocialPlatform::facebook ? u"page-1"_s : u"ig-1"_s;
            for (const FakeGraphApi::Publication &publication : f.graph.publications())
                count += publication.owner == owner ? 1 : 0;
            return count;
        }
        case SocialPlatform::linkedin:
            return f.linkedIn.posts().size();
        default:
            return f.x.posts().size();
        }
    };
    const auto requests = [&] {
        return f.graph.server().requests().size() + f.linkedIn.server().requests().size()
               + f.x.server().requests().size();
    };
    SocialPublisher publisher(f.clients());
    const auto publishNow = [&](Post *post) {
        StartedTask<> task(publisher.publish(*f.context, post->persistentModelID(), f.backend.client.get(), {}));
        return task.wait(20000);
    };

    Post *post = f.makePost({target});
    if (target == SocialPlatform::instagram)
        f.addImage(post);
    // What each network rewrites in a listing ("&amp;" on X, escaped brackets on LinkedIn) and a trailing space
    // must not hide the post from the look that follows an unclear answer.
    PublishingFixture::variant(post, target)->setText(u"Café & croissants (samedi) <3 #levain "_s);
    QVERIFY(publishNow(post));
    QCOMPARE(proxy->faultsApplied(), lookupFails ? 2 : 1);
    QCOMPARE(creations(), qsizetype(created));

    PostVariant *variant = PublishingFixture::variant(post, target);
    QCOMPARE(variant->publishStateRaw(), state);
    const bool waits = state != u"published";
    if (waits) {
        QCOMPARE(variant->errorMessage(), SocialPublisher::unknownOutcomeMessage());
        QVERIFY(variant->isOutcomeUnknown());
        QCOMPARE(post->statusRaw(), u"failed"_s);
    } else {
        QVERIFY(variant->externalID());
        if (target == SocialPlatform::facebook || target == SocialPlatform::instagram)
            QCOMPARE(*variant->externalID(), f.graph.publications().last().id);
        QCOMPARE(post->statusRaw(), u"published"_s);
    }

    // "Publier maintenant" again: nothing goes out, and the post says why.
    const qsizetype before = requests();
    QVERIFY(publishNow(post));
    QCOMPARE(creations(), qsizetype(created));
    QCOMPARE(variant->publishStateRaw(), state);
    QCOMPARE(requests(), before);
    if (!waits)
        return;
    QVERIFY(SocialPublisher::awaitsUser(*variant));
    QVERIFY2(post->lastError()->contains(SocialPublisher::awaitingUserMessage()), qPrintable(*post->lastError()));

    if (created == 1) {
        // The post is on the network: "Déjà publié", and no later "Publier maintenant" sends it.
        SocialPublisher::markPublishedByUser(*variant);
        QCOMPARE(post->statusRaw(), u"published"_s);
        QVERIFY(publishNow(post));
        QCOMPARE(requests(), before);
    } else {
        // It is not: "Publier à nouveau" sends it once.
        SocialPublisher::releaseForRetry(*variant);
        QVERIFY(publishNow(post));
        QVERIFY(publishNow(post));
    }
    QCOMPARE(creations(), qsizetype(1));
    QCOMPARE(variant->publishStateRaw(), u"published"_s);
    QVERIFY(!variant->isOutcomeUnknown());
    QCOMPARE(post->statusRaw(), u"published"_s);
}

void tst_PublishingFaults::stackTornDownMidPublication_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("duringLook");
    for (const auto &[name, platform] : {std::pair{"LinkedIn", SocialPlatform::linkedin}, {"X", SocialPlatform::x}}) {
        // The creation itself is on its way: cancelled, it may have reached the network.
        QTest::addRow("%s, during the creation", name) << int(platform) << false;
        // The creation got a 500 and the one look at the recent posts is on its way: cut short, it says nothing.
        QTest::addRow("%s, during the look", name) << int(platform) << true;
    }
}

// The publishing stack goes (a sign-out, the end of a test) while a variant is on its way: that variant waits for
// the user as an unknown outcome, the next one is never sent, and the post no longer says it is publishing.
void tst_PublishingFaults::stackTornDownMidPublication()
{
    QFETCH(int, platform);
    QFETCH(bool, duringLook);
    const auto target = SocialPlatform(platform);
    const bool isX = target == SocialPlatform::x;

    PublishingFixture f;
    FaultProxy proxy(isX ? f.x.apiBase() : f.linkedIn.restBase());
    FaultProxy::Rule creation;
    creation.method = "POST";
    creation.pathEnding = isX ? u"/tweets"_s : u"/posts"_s;
    creation.fault = duringLook ? Fault::answerAfterService : Fault::holdRequest;
    proxy.addRule(creation);
    if (duringLook) {
        FaultProxy::Rule look;
        look.method = "GET";
        look.pathEnding = isX ? u"/users/me"_s : u"/posts"_s;
        look.fault = Fault::holdRequest;
        proxy.addRule(look);
    }

    // The stack as the application builds it: one request sender for the platform clients, and the publisher.
    auto http = std::make_unique<HttpClient>(f.net.network);
    auto graph = std::make_unique<MetaGraphClient>(*http, MetaGraphEndpoints{f.graph.graphBase(), f.graph.videoBase()},
                                                   RecordingSleeper().sleeper());
    auto linkedIn = std::make_unique<LinkedInAPIClient>(*http, LinkedInEndpoints{proxy.through(f.linkedIn.restBase())},
                                                        RecordingSleeper().sleeper());
    auto x = std::make_unique<XAPIClient>(*http, XEndpoints{proxy.through(f.x.apiBase())},
                                          RecordingSleeper().sleeper());
    SocialPublisher::Clients clients = f.clients();
    clients.graph = graph.get();
    clients.linkedIn = [client = linkedIn.get()](QString author, QString token, QString text,
                                                 QList<PublishableMedia> media) {
        return client->post(author, token, text, media);
    };
    clients.x = [client = x.get()](QString token, QString text, QList<PublishableMedia> media) {
        return client->post(token, text, media);
    };
    auto publisher = std::make_unique<SocialPublisher>(std::move(clients));

    Post *post = f.makePost({target, SocialPlatform::facebook});
    StartedTask<> task(publisher->publish(*f.context, post->persistentModelID(), f.backend.client.get(), {}));
    QVERIFY(QTest::qWaitFor([&] { return proxy.faultsApplied() == (duringLook ? 2 : 1); }, 20000));
    publisher.reset();
    x.reset();
    linkedIn.reset();
    graph.reset();
    http.reset();
    QVERIFY(task.wait(20000));

    PostVariant *variant = PublishingFixture::variant(post, target);
    QCOMPARE(variant->publishStateRaw(), u"failed"_s);
    QVERIFY2(SocialPublisher::awaitsUser(*variant), qPrintable(variant->errorMessage().value_or(QString())));
    QCOMPARE(PublishingFixture::variant(post, SocialPlatform::facebook)->publishStateRaw(), u"pending"_s);
    QVERIFY(f.graph.publications().isEmpty());
    QCOMPARE(post->statusRaw(), u"failed"_s);
    QVERIFY(!post->publishingSince());
    // "Publier maintenant" would send Facebook only; the variant on its way waits for the user's answer.
    QVERIFY(SocialPublisher::awaitingUserHint(*post).startsWith(displayName(target)));
}

VESKO_GUI_TEST_MAIN(tst_PublishingFaults)
#include "tst_PublishingFaults.moc"
