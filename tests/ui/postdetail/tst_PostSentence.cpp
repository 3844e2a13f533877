// What a post says about what happens to it, where the user looks: in its sheet and on its card in the project's
// list, whatever its status, on a real cloud publishing service talking to a fake server that can be cut off. A
// mirrored post whose take-back the server did not confirm, one whose date passed while the server was out of reach,
// an answer to an unknown outcome the server did not get, and one it took (the post is the server's again at once).
#include "../../publishing/cloud/CloudFixture.h"

#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudOutcomeAnswer.h"
#include "publishing/platforms/PublicationText.h"
#include "ui/common/SeenInWindow.h"
#include "ui/postdetail/PostDetailHeader.h"
#include "ui/postdetail/PostDetailSheet.h"
#include "ui/projects/ProjectPostsModel.h"
#include "ui/projects/ProjectPostsView.h"
#include "ui/theme/Pill.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"

#include "support/TestMain.h"
#include <QAbstractScrollArea>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kLinkedIn = SocialPlatform::linkedin;

// The label of `window` that shows `text` and that the user sees whole. Null when there is none.
QLabel *labelShowing(QWidget *window, const QString &text)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().contains(text) && isSeen(label))
            return label;
    }
    return nullptr;
}

// Pixels of the sentence's colour painted where the card writes its sentence, inside the list's visible area.
int sentencePixels(const ProjectPostsView &view, int row, const QColor &tint)
{
    const QRect box = view.sentenceRect(row);
    QWidget *viewport = view.list()->viewport();
    if (box.isEmpty() || !viewport->rect().contains(box))
        return 0;
    const QImage shot = viewport->grab(box).toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            count += std::abs(pixel.red() - tint.red()) + std::abs(pixel.green() - tint.green())
                                 + std::abs(pixel.blue() - tint.blue())
                             < 90
                         ? 1
                         : 0;
        }
    }
    return count;
}

QColor sentenceTint(StatusBanner::Tint which)
{
    return StatusBanner::statusColor(which, Theme::instance().scheme());
}

} // namespace

class tst_PostSentence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void refusedPublishNowIsSaid();
    void passedDateIsSaid();
    void publishAgainOnTheServer_data();
    void publishAgainOnTheServer();
    void sentenceFollowsTheStore();

private:
    // A post mirrored to the server, with LinkedIn on.
    Post *mirroredPost();
    // The server answers nothing any more: every cloud call is cut off before its answer.
    void cutOff();
    PostDetailSheet *openSheet(Post *post);
    ProjectPostsView *openCard();
    // The post's sentence in its sheet and on its card, in the colour of `which`.
    void checkShown(PostDetailSheet *sheet, ProjectPostsView *card, Post *post, const QString &text,
                    StatusBanner::Tint which);

    std::unique_ptr<CloudFixture> f;
    std::unique_ptr<SocialPublisher> publisher;
    std::unique_ptr<PublishScheduler> scheduler;
    std::unique_ptr<PostDetailSheet> sheet;
    std::unique_ptr<ProjectPostsView> card;
};

void tst_PostSentence::init()
{
    f = std::make_unique<CloudFixture>();
    QVERIFY(f->signIn());
    publisher = std::make_unique<SocialPublisher>(SocialPublisher::Clients{});
    scheduler = std::make_unique<PublishScheduler>(*publisher, f->settings);
    scheduler->setContext(f->context.get());
    scheduler->setCloud(f->cloud.get());
    scheduler->setBackendSource([this] { return f->account->supabase(); });
}

void tst_PostSentence::cleanup()
{
    sheet.reset();
    card.reset();
    scheduler.reset();
    publisher.reset();
    f.reset();
}

Post *tst_PostSentence::mirroredPost()
{
    Post *post = f->makePost({kLinkedIn});
    post->variants().at(SocialPlatforms::selectable().indexOf(kLinkedIn))->setText(u"Le café ouvre samedi."_s);
    f->sync();
    if (!post->cloudSyncedAt())
        qWarning() << "not mirrored:" << f->cloud->lastError().value_or(QString());
    return post;
}

void tst_PostSentence::cutOff()
{
    FakeServer &server = f->backend.server();
    // The connection closes before the body it announced: the client gets no answer.
    const FakeResponse cut = FakeResponse::json(QJsonObject{{u"posts"_s, QJsonArray()}}).droppedAfter(0);
    for (const QByteArray &method : {QByteArrayLiteral("GET"), QByteArrayLiteral("POST"), QByteArrayLiteral("DELETE")})
        server.route(method, u"/functions/v1/cloud-sync/posts"_s).queue(cut, 1000);
    for (const QByteArray &method : {QByteArrayLiteral("POST"), QByteArrayLiteral("DELETE")})
        server.route(method, u"/functions/v1/cloud-sync/connections"_s).queue(cut, 1000);
    server.route("POST", u"/functions/v1/project-sync"_s).queue(cut, 1000);
    server.route("POST", u"/functions/v1/cloud-sync/outcome"_s).queue(cut, 1000);
}

PostDetailSheet *tst_PostSentence::openSheet(Post *post)
{
    PostDetailServices services{*f->context, f->settings, *scheduler, {}};
    sheet = std::make_unique<PostDetailSheet>(services, post->persistentModelID());
    sheet->show();
    if (!QTest::qWaitForWindowExposed(sheet.get()))
        qWarning() << "the sheet was not exposed";
    return sheet.get();
}

ProjectPostsView *tst_PostSentence::openCard()
{
    card = std::make_unique<ProjectPostsView>(ProjectPostsServices{*f->context, scheduler.get(), {}, {}},
                                              f->project->persistentModelID());
    card->resize(760, 560);
    card->show();
    if (!QTest::qWaitForWindowExposed(card.get()))
        qWarning() << "the project's list was not exposed";
    return card.get();
}

void tst_PostSentence::checkShown(PostDetailSheet *shown, ProjectPostsView *list, Post *post, const QString &text,
                                  StatusBanner::Tint which)
{
    QTRY_VERIFY2(labelShowing(shown, text), qPrintable(u"the sheet does not show « %1 »; the post holds « %2 »"_s.arg(
                                                text, post->lastError().value_or(QString()))));
    const int row = list->model()->rowOf(post->persistentModelID());
    QVERIFY(row >= 0);
    QTRY_VERIFY2(list->model()->sentenceAt(row).contains(text), qPrintable(list->model()->sentenceAt(row)));
    QTRY_VERIFY2(sentencePixels(*list, row, sentenceTint(which)) > 30, "the card paints no sentence where it is seen");
}

// "Publier maintenant" on a mirrored post while the server cannot be reached: the take-back is refused, nothing is
// sent, and the post says so in its sheet and on its card while it stays scheduled.
void tst_PostSentence::refusedPublishNowIsSaid()
{
    Post *post = mirroredPost();
    QVERIFY(post->cloudSyncedAt());
    cutOff();
    PostDetailSheet *shown = openSheet(post);
    ProjectPostsView *list = openCard();
    QVERIFY(shown->publishButton()->isEnabled());
    QTest::mouseClick(shown->publishButton(), Qt::LeftButton);
    QTRY_VERIFY(!shown->isPublishing());
    QCOMPARE(post->status(), PostStatus::scheduled);
    QCOMPARE(shown->header()->statusPill()->text(), u"Planifié"_s);
    checkShown(shown, list, post, CloudPublishing::withdrawalUnconfirmedText, StatusBanner::Tint::orange);
    QVERIFY(shown->publishButton()->isEnabled());
}

// A mirrored post whose date passed while the server could not be reached: the server publishes it, this computer
// sends nothing, and the post says so although it still reads « Planifié ».
void tst_PostSentence::passedDateIsSaid()
{
    Post *post = mirroredPost();
    QVERIFY(post->cloudSyncedAt());
    cutOff();
    PostDetailSheet *shown = openSheet(post);
    ProjectPostsView *list = openCard();
    QVERIFY(!labelShowing(shown, u"rien n'a été publié depuis cet ordinateur"_s));
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-60));
    finish(scheduler->tick());
    QCOMPARE(post->status(), PostStatus::scheduled);
    QVERIFY(post->lastError());
    QCOMPARE(shown->header()->statusPill()->text(), u"Planifié"_s);
    checkShown(shown, list, post, *post->lastError(), StatusBanner::Tint::orange);
    QVERIFY(post->lastError()->contains(u"rien n'a été publié depuis cet ordinateur"_s));
}

void tst_PostSentence::publishAgainOnTheServer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("alreadyPublished");
    QTest::newRow("server unavailable") << u"unavailable"_s << false;
    QTest::newRow("answer lost") << u"lost"_s << false;
    QTest::newRow("server takes the answer") << u"taken"_s << false;
    // « Déjà publié » instead: nothing is sent again, whatever became of the answer.
    QTest::newRow("« Déjà publié », answer lost") << u"lost"_s << true;
}

// "Publier à nouveau" on a LinkedIn outcome the server does not know. Unavailable: the post still waits, and says
// that the answer was not taken. Its answer lost: the post still waits, and says that the server may have taken it.
// Taken: the post is at once the server's again to publish, as its next state pull would show it, and says so;
// nothing asks the user any more. « Déjà publié » whose answer was lost: the post still waits, and says that the server
// may have noted it published, never that it may be published again.
void tst_PostSentence::publishAgainOnTheServer()
{
    QFETCH(QString, answer);
    QFETCH(bool, alreadyPublished);
    const bool reachable = answer == u"taken";
    Post *post = mirroredPost();
    QVERIFY(post->cloudSyncedAt());
    f->functions.setRemoteState(f->userA, *post->cloudID(), u"failed"_s,
                                {QJsonObject{{u"platform"_s, u"linkedin"_s},
                                             {u"state"_s, u"failed"_s},
                                             {u"error"_s, publication::unknownOutcomeText()}}});
    f->sync();
    PostVariant *linkedIn = post->variants().at(SocialPlatforms::selectable().indexOf(kLinkedIn));
    QVERIFY(SocialPublisher::awaitsUser(*linkedIn));
    QCOMPARE(post->status(), PostStatus::failed);
    if (reachable)
        f->backend.server()
            .route("POST", u"/functions/v1/cloud-sync/outcome"_s)
            .queue(FakeResponse::json(QJsonObject{{u"ok"_s, true}}));
    else if (answer == u"lost")
        cutOff();
    else
        f->backend.server().route("POST", u"/functions/v1/cloud-sync/outcome"_s).queue(FakeResponse::withStatus(503));

    PostDetailSheet *shown = openSheet(post);
    ProjectPostsView *list = openCard();
    shown->selectPlatform(kLinkedIn);
    QVERIFY(shown->settleRow()->isVisible());
    QTest::mouseClick(alreadyPublished ? shown->alreadyPublishedButton() : shown->publishAgainButton(), Qt::LeftButton);
    QTRY_VERIFY(!shown->isPublishing());
    QVERIFY(!f->requests("POST", u"cloud-sync/outcome"_s).isEmpty());

    if (alreadyPublished) {
        QVERIFY(SocialPublisher::awaitsUser(*linkedIn));
        checkShown(shown, list, post, publishedAnswerUnknownText, StatusBanner::Tint::red);
        QVERIFY(!labelShowing(shown, u"publié de nouveau"_s));
        return;
    }
    if (!reachable) {
        QVERIFY(SocialPublisher::awaitsUser(*linkedIn));
        QCOMPARE(shown->header()->statusPill()->text(), u"Échec"_s);
        QVERIFY(shown->settleRow()->isVisible());
        checkShown(shown, list, post,
                   answer == u"lost" ? u"ta réponse a peut-être été prise en compte"_s
                                     : u"ta réponse n'a pas été prise en compte"_s,
                   StatusBanner::Tint::red);
        return;
    }
    // What is true now, without waiting for a pull: the server sends LinkedIn again; nothing leaves from here.
    QCOMPARE(linkedIn->publishState(), PublishState::pending);
    QCOMPARE(post->status(), PostStatus::scheduled);
    QCOMPARE(shown->header()->statusPill()->text(), u"Planifié"_s);
    QVERIFY(!shown->settleRow()->isVisible());
    QVERIFY(!labelShowing(shown, SocialPublisher::unknownOutcomeMessage()));
    checkShown(shown, list, post, CloudPublishing::leftToServerText, StatusBanner::Tint::orange);
    QVERIFY(f->cloud->isLeftToBackend(*post));
}

// The sheet and the card follow the stored sentence as it changes, and show none once the post is published.
void tst_PostSentence::sentenceFollowsTheStore()
{
    Post *post = f->makePost({kLinkedIn});
    post->setLastError(u"Première phrase."_s);
    PostDetailSheet *shown = openSheet(post);
    ProjectPostsView *list = openCard();
    checkShown(shown, list, post, u"Première phrase."_s, StatusBanner::Tint::orange);
    const int row = list->model()->rowOf(post->persistentModelID());
    const int height = list->list()->visualRect(list->model()->index(row)).height();

    // A sentence long enough to wrap: the card grows to show it whole.
    const QString longer = CloudPublishing::withdrawalUnconfirmedSignedOutText;
    post->setLastError(longer);
    checkShown(shown, list, post, longer, StatusBanner::Tint::orange);
    QVERIFY(!labelShowing(shown, u"Première phrase."_s));
    QTRY_VERIFY(list->list()->visualRect(list->model()->index(row)).height() > height);
    QTRY_VERIFY(list->sentenceRect(row).height() > list->sentenceRect(row).width() / 40);

    // A draft tells it too, beside why it cannot be planned.
    post->setStatus(PostStatus::draft);
    post->setScheduledAt(std::nullopt);
    checkShown(shown, list, post, longer, StatusBanner::Tint::orange);
    QTRY_VERIFY(labelShowing(shown, u"Choisis une date de publication pour planifier."_s));
    QVERIFY(labelShowing(shown, longer));

    // A failed network's own line is on the card already: the card does not say it twice, the sheet says it all.
    post->setScheduledAt(QDateTime::currentDateTimeUtc());
    PostVariant *linkedIn = post->variants().at(SocialPlatforms::selectable().indexOf(kLinkedIn));
    linkedIn->setPublishStateRaw(u"failed"_s);
    linkedIn->setErrorMessage(u"Jeton expiré"_s);
    post->setStatus(PostStatus::failed);
    post->setLastError(u"LinkedIn : Jeton expiré"_s);
    QTRY_VERIFY(labelShowing(shown, u"LinkedIn : Jeton expiré"_s));
    QTRY_VERIFY(list->sentenceRect(row).isEmpty());

    // Published: nothing is left to say.
    linkedIn->setPublishStateRaw(u"published"_s);
    post->setStatus(PostStatus::published);
    QTRY_VERIFY(!shown->sentenceBanner()->isVisible());
    QVERIFY(!labelShowing(shown, u"LinkedIn : Jeton expiré"_s));
}

VESKO_GUI_TEST_MAIN(tst_PostSentence)
#include "tst_PostSentence.moc"
