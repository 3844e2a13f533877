// Publishing on a bad network: a relay in front of each fake service breaks the request that creates the post
// (a 500 before or after the service processed it, the answer lost, a time-out, the request cut), and each row
// checks how many posts the service created and what the variant says. Never two creations; "published" only when
// the service created it; the unknown outcome whenever it may have.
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
};

void tst_PublishingFaults::creationRequestFaults_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("created");
    QTest::addColumn<QString>("state");

    const struct {
        const char *name;
        SocialPlatform platform;
        QByteArray method;
        // Graph and Instagram look once at what was published before calling the outcome unknown.
        bool looksAfter;
    } platforms[] = {
        {"Facebook", SocialPlatform::facebook, "POST", true},
        {"Instagram", SocialPlatform::instagram, "POST", true},
        {"LinkedIn", SocialPlatform::linkedin, "POST", false},
        {"X", SocialPlatform::x, "POST", false},
    };
    const struct {
        const char *name;
        Fault fault;
        bool serviceProcessed;
    } faults[] = {
        {"500 before the service", Fault::answerBeforeService, false},
        {"500 after the service", Fault::answerAfterService, true},
        {"answer lost after the service", Fault::closeAfterService, true},
        {"time-out", Fault::withholdAnswer, true},
        {"request cut", Fault::cutRequest, false},
    };
    for (const auto &p : platforms) {
        for (const auto &f : faults) {
            const bool published = f.serviceProcessed && p.looksAfter;
            QTest::addRow("%s, %s", p.name, f.name) << int(p.platform) << int(f.fault) << (f.serviceProcessed ? 1 : 0)
                                                    << (published ? u"published"_s : u"failed"_s);
        }
    }
}

void tst_PublishingFaults::creationRequestFaults()
{
    QFETCH(int, platform);
    QFETCH(int, fault);
    QFETCH(int, created);
    QFETCH(QString, state);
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
    rule.cutAfterBytes = 60;
    FaultProxy *proxy = nullptr;
    switch (target) {
    case SocialPlatform::facebook:
        rule.pathEnding = u"/feed"_s;
        proxy = &graphProxy;
        break;
    case SocialPlatform::instagram:
        rule.pathEnding = u"/media_publish"_s;
        proxy = &graphProxy;
        break;
    case SocialPlatform::linkedin:
        rule.pathEnding = u"/posts"_s;
        proxy = &linkedInProxy;
        break;
    default:
        rule.pathEnding = u"/tweets"_s;
        proxy = &xProxy;
        break;
    }
    proxy->addRule(rule);

    SocialPublisher publisher(f.clients());
    Post *post = f.makePost({target});
    if (target == SocialPlatform::instagram)
        f.addImage(post);
    StartedTask<> task(publisher.publish(*f.context, post->persistentModelID(), f.backend.client.get(), {}));
    QVERIFY(task.wait(20000));
    QCOMPARE(proxy->faultsApplied(), 1);

    qsizetype creations = 0;
    switch (target) {
    case SocialPlatform::facebook:
    case SocialPlatform::instagram: {
        const QString owner = target == SocialPlatform::facebook ? u"page-1"_s : u"ig-1"_s;
        for (const FakeGraphApi::Publication &publication : f.graph.publications())
            creations += publication.owner == owner ? 1 : 0;
        break;
    }
    case SocialPlatform::linkedin:
        creations = f.linkedIn.posts().size();
        break;
    default:
        creations = f.x.posts().size();
        break;
    }
    QCOMPARE(creations, qsizetype(created));

    const PostVariant *variant = PublishingFixture::variant(post, target);
    QCOMPARE(variant->publishStateRaw(), state);
    if (state == u"published") {
        QVERIFY(variant->externalID());
        QCOMPARE(*variant->externalID(), f.graph.publications().last().id);
        QCOMPARE(post->statusRaw(), u"published"_s);
    } else {
        QCOMPARE(variant->errorMessage(), SocialPublisher::unknownOutcomeMessage());
        QCOMPARE(post->statusRaw(), u"failed"_s);
    }
}

VESKO_GUI_TEST_MAIN(tst_PublishingFaults)
#include "tst_PublishingFaults.moc"
