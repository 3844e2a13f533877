#include "ai/website/reader/OffscreenSiteReader.h"

#include "ai/WebsitePage.h"
#include "ai/website/WebsiteAnalyzerError.h"
#include "ai/website/reader/LoadFailureText.h"
#include "render/visual/BrandVisualRendererError.h"
#include "render/visual/ImageEncoding.h"

#include <QCoroFuture>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace vesko {

// One snapshot's browser and the one wait it is in. Events (load outcome, script result, timers) signal the wait
// they were armed for; a failure (deadline, load time-out, dead renderer, reader gone) ends whatever wait is on.
// The coroutine is always resumed from the event loop, through a timer owned here, so a session that is gone never
// resumes anything.
struct OffscreenSiteReader::Session {
    // Declared before the view: the view and its page go first, then their profile.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEngineView> view;
    QWebEnginePage *page = nullptr;
    QObject context; // receiver of every connection and timer of this session
    QTimer deadline;
    QTimer loadTimer;
    bool loading = false;
    bool blankShown = false; // a spare browser's blank page has loaded
    std::optional<QString> failure;
    quint64 token = 0;
    bool signalled = false;
    std::coroutine_handle<> waiting;
    QVariant scriptResult;

    quint64 arm()
    {
        signalled = false;
        return ++token;
    }
    void signal(quint64 armed)
    {
        if (armed != token || signalled)
            return;
        signalled = true;
        wake();
    }
    void fail(const QString &reason)
    {
        if (!failure)
            failure = reason;
        signalled = true;
        wake();
    }
    void wake()
    {
        if (!waiting)
            return;
        const std::coroutine_handle<> handle = std::exchange(waiting, {});
        QTimer::singleShot(0, &context, [handle] { handle.resume(); });
    }
    void tearDown()
    {
        deadline.stop();
        loadTimer.stop();
        if (page) {
            QObject::disconnect(page, nullptr, &context, nullptr);
            page->triggerAction(QWebEnginePage::Stop);
        }
        page = nullptr;
        if (view)
            view->hide();
        view.reset();
        profile.reset();
    }
    ~Session() { tearDown(); }
};

namespace {

using Session = OffscreenSiteReader::Session;

// Suspends until the armed event or a failure. Trivially destructible on purpose (g++ 12 may destroy a co_await
// temporary twice when the coroutine later throws).
struct Woken {
    Session *session;
    bool await_ready() const { return session->signalled; }
    void await_suspend(std::coroutine_handle<> handle) { session->waiting = handle; }
    void await_resume() const {}
};

void throwIfFailed(const Session &session)
{
    if (session.failure)
        throw WebsiteAnalyzerError::loadFailed(*session.failure);
}

QUrl blankPage()
{
    return QUrl(QStringLiteral("about:blank"));
}

// How many pauses a capture waits at most while the view still shows the previous position.
constexpr int kStaleFrameWaits = 4;

QByteArray jpegOf(const QImage &frame)
{
    if (frame.isNull())
        return {};
    try {
        return encodeImage(frame, ImageFileType::jpeg, WebsiteBrandAnalyzer::jpegQuality, false);
    } catch (const BrandVisualRendererError &) {
        return {};
    }
}

} // namespace

OffscreenSiteReader::OffscreenSiteReader(QObject *parent)
    : QObject(parent)
{
}

OffscreenSiteReader::~OffscreenSiteReader()
{
    if (const std::shared_ptr<Session> session = m_session.lock())
        session->fail(u"l'analyse a été interrompue"_s);
}

qint64 OffscreenSiteReader::renderProcessId() const
{
    const std::shared_ptr<Session> session = m_session.lock();
    return session && session->page ? session->page->renderProcessPid() : 0;
}

QCoro::Task<WebsiteSnapshot> OffscreenSiteReader::snapshot(QUrl url, int captures)
{
    if (isRunning())
        throw WebsiteAnalyzerError::busy();
    if (!WebsiteBrandAnalyzer::isReadableURL(url))
        throw WebsiteAnalyzerError::invalidURL();

    // A spare browser still opening its blank page is not taken: the snapshot's load would cut that one short.
    std::shared_ptr<Session> session = std::exchange(m_spare, {});
    if (!session || !session->blankShown)
        session = newSession();
    m_session = session;
    Session *s = session.get();

    QObject::connect(s->page, &QWebEnginePage::loadingChanged, &s->context, [s](const QWebEngineLoadingInfo &info) {
        // The blank page a spare browser opened ahead is no part of the snapshot.
        if (!s->loading || info.url() == blankPage())
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            s->loading = false;
            s->signal(s->token);
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            s->loading = false;
            s->fail(u"le chargement a été interrompu"_s);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            s->loading = false;
            s->fail(loadFailureText(info));
            return;
        }
    });
    QObject::connect(s->page, &QWebEnginePage::renderProcessTerminated, &s->context,
                     [s] { s->fail(u"le moteur d'affichage du site s'est arrêté"_s); });
    s->deadline.setSingleShot(true);
    QObject::connect(&s->deadline, &QTimer::timeout, &s->context, [s] {
        if (s->page)
            s->page->triggerAction(QWebEnginePage::Stop);
        s->fail(u"l'analyse du site a dépassé le temps imparti"_s);
    });
    s->deadline.start(m_timing.deadline);

    std::exception_ptr error;
    WebsiteSnapshot result;
    try {
        result = co_await run(session, url, captures, m_timing, QPointer<OffscreenSiteReader>(this));
    } catch (...) {
        error = std::current_exception();
    }
    session->tearDown();
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

std::shared_ptr<OffscreenSiteReader::Session> OffscreenSiteReader::newSession()
{
    auto s = std::make_shared<Session>();
    s->profile = std::make_unique<QWebEngineProfile>(); // no storage name: off the record
    s->profile->setHttpUserAgent(WebsiteBrandAnalyzer::userAgent());
    s->profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    s->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    s->view = std::make_unique<QWebEngineView>();
    s->page = new QWebEnginePage(s->profile.get(), s->view.get());
    s->view->setPage(s->page);
    // A view that is never shown paints nothing to grab; on the helper's offscreen platform showing it maps nothing.
    s->view->resize(WebsitePage::viewWidth, WebsitePage::viewHeight);
    s->view->show();
    return s;
}

void OffscreenSiteReader::prepareNext()
{
    if (m_spare || isRunning())
        return;
    m_spare = newSession();
    // A blank page starts the page renderer, which the snapshot's own page then takes over.
    Session *spare = m_spare.get();
    QObject::connect(spare->page, &QWebEnginePage::loadFinished, &spare->context,
                     [spare] { spare->blankShown = true; });
    spare->page->load(blankPage());
}

QCoro::Task<WebsiteSnapshot> OffscreenSiteReader::run(std::shared_ptr<Session> session, QUrl url, int captures,
                                                      Timing timing, QPointer<OffscreenSiteReader> reader)
{
    Session *s = session.get();
    const std::weak_ptr<Session> weak = session;
    const auto sleep = [s](std::chrono::milliseconds duration) {
        const quint64 armed = s->arm();
        QTimer::singleShot(duration, &s->context, [s, armed] { s->signal(armed); });
    };
    const auto evaluate = [s, weak](const QString &script) {
        const quint64 armed = s->arm();
        s->scriptResult = QVariant();
        s->page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [weak, armed](const QVariant &value) {
            if (const std::shared_ptr<Session> alive = weak.lock()) {
                if (armed == alive->token)
                    alive->scriptResult = value;
                alive->signal(armed);
            }
        });
    };

    if (reader)
        Q_EMIT reader->stageChanged(Stage::loading);
    s->arm();
    s->loading = true;
    s->loadTimer.setSingleShot(true);
    QObject::connect(&s->loadTimer, &QTimer::timeout, &s->context, [s] {
        if (s->page)
            s->page->triggerAction(QWebEnginePage::Stop);
        s->fail(u"le site n'a pas répondu à temps"_s);
    });
    s->loadTimer.start(timing.loadTimeout);
    s->page->load(url);
    co_await Woken{s};
    s->loadTimer.stop();
    throwIfFailed(*s);

    if (reader)
        Q_EMIT reader->stageChanged(Stage::capturing);
    sleep(timing.settle);
    co_await Woken{s};
    throwIfFailed(*s);

    evaluate(WebsitePage::script());
    co_await Woken{s};
    throwIfFailed(*s);
    const QVariant result = s->scriptResult;
    const QJsonObject page = result.typeId() == QMetaType::QVariantMap ? QJsonObject::fromVariantMap(result.toMap())
                                                                       : QJsonObject();

    QList<QByteArray> screenshots;
    QImage previous;
    for (const double y : WebsitePage::scrollPositions(WebsitePage::documentHeight(page), captures)) {
        evaluate(u"window.scrollTo(0, "_s + QString::number(y, 'f', 1) + u"); 0"_s);
        co_await Woken{s};
        throwIfFailed(*s);
        QImage frame;
        // A busy renderer can still show the previous position after the pause: the same pixels again get a few
        // more pauses before they are taken as the page's own.
        for (int wait = 0; wait < kStaleFrameWaits && (frame.isNull() || frame == previous); ++wait) {
            sleep(timing.scrollPause);
            co_await Woken{s};
            throwIfFailed(*s);
            frame = s->view->grab().toImage();
            if (frame.isNull())
                throw WebsiteAnalyzerError::loadFailed(u"snapshot"_s);
        }
        previous = frame;
        // Encoding a 1280 × 860 frame is work for another thread; only the image travels.
        const QByteArray jpeg = co_await QtConcurrent::run(&jpegOf, frame);
        throwIfFailed(*s);
        if (!jpeg.isEmpty())
            screenshots.append(jpeg);
    }
    co_return WebsitePage::snapshotFrom(page, s->page->url(), url, std::move(screenshots));
}

} // namespace vesko
