#include "ai/website/WebsiteBrandAnalyzer.h"

#include "ai/WebsitePage.h"
#include "ai/website/BrowserSandbox.h"
#include "ai/website/KeptSiteReader.h"
#include "ai/website/SiteReaderProtocol.h"
#include "ai/website/WebsiteAnalyzerError.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The helper's own messages (see its main) come as warnings; its browser's chatter only when asked for.
Q_LOGGING_CATEGORY(lcSiteReader, "vesko.site-reader", QtInfoMsg)

const QString kReaderName = u"vesko-site-reader"_s;
// The helper keeps its own deadline; this one only catches a helper that hangs past it (its browser's start
// included).
constexpr std::chrono::seconds kReaderGrace{15};

} // namespace

// One snapshot's helper process and the one wait on it. The coroutine is resumed from the event loop, through a
// timer owned here, so a session that is gone never resumes anything. The wait ends at the helper's answer (its
// snapshot or its failure) or at its end; a helper that answered is kept for the next snapshot.
struct WebsiteBrandAnalyzer::Session {
    std::unique_ptr<QProcess> process;
    QObject context; // receiver of every connection and timer of this session; goes before the process
    QTimer watchdog;
    QPointer<WebsiteBrandAnalyzer> owner;
    QByteArray pendingOutput;
    qint64 renderPid = 0;
    std::optional<WebsiteSnapshot> result;
    std::optional<SiteReaderFailure> failure;
    std::optional<QString> interruption; // the analyzer's own reason to end it
    bool failedToStart = false;
    bool heard = false; // a line of the protocol came
    bool answered = false;
    bool ended = false;
    std::coroutine_handle<> waiting;

    void readOutput(bool toTheEnd)
    {
        pendingOutput += process->readAllStandardOutput();
        qsizetype newline = 0;
        while ((newline = pendingOutput.indexOf('\n')) >= 0) {
            handle(pendingOutput.left(newline));
            pendingOutput.remove(0, newline + 1);
        }
        if (toTheEnd && !pendingOutput.isEmpty())
            handle(std::exchange(pendingOutput, {}));
    }
    void handle(const QByteArray &line)
    {
        const std::optional<SiteReaderMessage> message = readSiteReaderLine(line);
        if (!message)
            return;
        heard = true;
        if (const auto *stage = std::get_if<Stage>(&*message)) {
            if (owner)
                Q_EMIT owner->stageChanged(*stage);
        } else if (const auto *renderer = std::get_if<SiteReaderRenderProcess>(&*message)) {
            renderPid = renderer->pid;
        } else if (const auto *snapshot = std::get_if<WebsiteSnapshot>(&*message)) {
            result = *snapshot;
            answered = true;
            end();
        } else if (const auto *readerFailure = std::get_if<SiteReaderFailure>(&*message)) {
            failure = *readerFailure;
            answered = true;
            end();
        }
    }
    void logErrors()
    {
        for (const QByteArray &line : process->readAllStandardError().split('\n')) {
            if (line.startsWith("vesko."))
                qCWarning(lcSiteReader).noquote() << QString::fromLocal8Bit(line);
            else if (!line.trimmed().isEmpty())
                qCDebug(lcSiteReader).noquote() << QString::fromLocal8Bit(line);
        }
    }
    void interrupt(const QString &reason)
    {
        if (!interruption)
            interruption = reason;
        process->kill();
        end();
    }
    void end()
    {
        watchdog.stop();
        if (ended)
            return;
        ended = true;
        if (!waiting)
            return;
        const std::coroutine_handle<> handle = std::exchange(waiting, {});
        QTimer::singleShot(0, &context, [handle] { handle.resume(); });
    }
    // Takes `taken` as the session's helper (a helper it had before ends) and sends it the request.
    void attach(std::unique_ptr<QProcess> taken, const QByteArray &request)
    {
        dropProcess();
        process = std::move(taken);
        pendingOutput.clear();
        ended = false;
        QProcess *p = process.get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, &context, [this] { readOutput(false); });
        QObject::connect(p, &QProcess::readyReadStandardError, &context, [this] { logErrors(); });
        QObject::connect(p, &QProcess::finished, &context, [this](int code, QProcess::ExitStatus status) {
            readOutput(true);
            logErrors();
            if (status != QProcess::NormalExit || code != 0)
                qCWarning(lcSiteReader) << "the site reader ended with" << (status == QProcess::NormalExit ? code : -1);
            end();
        });
        QObject::connect(p, &QProcess::errorOccurred, &context, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            qCWarning(lcSiteReader).noquote() << "cannot start" << process->program() << process->errorString();
            failedToStart = true;
            end();
        });
        // A helper kept from an earlier snapshot, or one still starting: the request waits in its input until it
        // reads it. Its output so far may already hold lines the signals will not announce.
        p->write(request);
        readOutput(false);
    }
    // The helper goes back to be kept when it answered and nothing else went wrong.
    void release(const QString &program)
    {
        QObject::disconnect(process.get(), nullptr, &context, nullptr);
        if (answered && !interruption)
            keptSiteReader::keep(std::move(process), program);
    }
    void dropProcess()
    {
        if (!process)
            return;
        QObject::disconnect(process.get(), nullptr, &context, nullptr);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
        process.reset();
    }
    ~Session() { dropProcess(); }
};

namespace {

using Session = WebsiteBrandAnalyzer::Session;

// Suspends until the session ends. Trivially destructible on purpose (g++ 12 may destroy a co_await temporary
// twice when the coroutine later throws).
struct Ended {
    Session *session;
    bool await_ready() const { return session->ended; }
    void await_suspend(std::coroutine_handle<> handle) { session->waiting = handle; }
    void await_resume() const {}
};

} // namespace

QList<WebsiteBrandAnalyzer::Stage> WebsiteBrandAnalyzer::allStages()
{
    return {Stage::loading, Stage::capturing, Stage::analyzing, Stage::done};
}

QString WebsiteBrandAnalyzer::title(Stage stage)
{
    switch (stage) {
    case Stage::loading:
        return u"Chargement du site"_s;
    case Stage::capturing:
        return u"Captures et styles"_s;
    case Stage::analyzing:
        return u"Analyse par l'IA"_s;
    case Stage::done:
        break;
    }
    return u"Design system prêt"_s;
}

QString WebsiteBrandAnalyzer::userAgent()
{
    return u"Mozilla/5.0 (Macintosh; Intel Mac OS X 15_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/19.0 "
           u"Safari/605.1.15"_s;
}

std::optional<QUrl> WebsiteBrandAnalyzer::normalizedURL(const QString &text)
{
    return WebsitePage::normalizedURL(text);
}

std::optional<QString> WebsiteBrandAnalyzer::hexColor(const QString &css)
{
    return WebsitePage::hexColor(css);
}

bool WebsiteBrandAnalyzer::isReadableURL(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s);
}

QString WebsiteBrandAnalyzer::defaultReaderProgram()
{
    const QString configured = qEnvironmentVariable("VESKO_SITE_READER");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(kReaderName);
}

WebsiteBrandAnalyzer::WebsiteBrandAnalyzer(QObject *parent)
    : QObject(parent)
{
}

WebsiteBrandAnalyzer::~WebsiteBrandAnalyzer()
{
    if (const std::shared_ptr<Session> session = m_session.lock())
        session->interrupt(u"l'analyse a été interrompue"_s);
}

qint64 WebsiteBrandAnalyzer::readerProcessId() const
{
    const std::shared_ptr<Session> session = m_session.lock();
    return session && session->process ? session->process->processId() : 0;
}

qint64 WebsiteBrandAnalyzer::renderProcessId() const
{
    const std::shared_ptr<Session> session = m_session.lock();
    return session ? session->renderPid : 0;
}

void WebsiteBrandAnalyzer::prepare()
{
    if (sandboxRefusal(m_probe ? m_probe() : probeBrowserSandbox()))
        return;
    keptSiteReader::prepare(m_program.isEmpty() ? defaultReaderProgram() : m_program);
}

qint64 WebsiteBrandAnalyzer::keptReaderProcessId()
{
    return keptSiteReader::processId();
}

void WebsiteBrandAnalyzer::endKeptReader()
{
    keptSiteReader::end();
}

QCoro::Task<WebsiteSnapshot> WebsiteBrandAnalyzer::snapshot(QUrl url, int captures)
{
    if (isRunning())
        throw WebsiteAnalyzerError::busy();
    if (!WebsiteBrandAnalyzer::isReadableURL(url))
        throw WebsiteAnalyzerError::invalidURL();
    if (const std::optional<QString> refusal = sandboxRefusal(m_probe ? m_probe() : probeBrowserSandbox()))
        throw WebsiteAnalyzerError::sandboxUnavailable(*refusal);

    const QString program = m_program.isEmpty() ? defaultReaderProgram() : m_program;
    auto session = std::make_shared<Session>();
    m_session = session;
    Session *s = session.get();
    s->owner = this;
    s->watchdog.setSingleShot(true);
    QObject::connect(&s->watchdog, &QTimer::timeout, &s->context,
                     [s] { s->interrupt(u"l'analyse du site a dépassé le temps imparti"_s); });
    s->watchdog.start(m_timing.deadline + kReaderGrace);

    const QByteArray request = siteReaderRequestLine({url, captures, m_timing});
    bool kept = false;
    s->attach(keptSiteReader::take(program, &kept), request);
    co_await Ended{s};
    // A kept helper that ends without a word died while it waited (before anyone noticed): a new one takes over.
    if (kept && !s->heard && !s->interruption && !s->failedToStart) {
        s->attach(keptSiteReader::take(program), request);
        co_await Ended{s};
    }
    s->release(program);

    if (s->interruption)
        throw WebsiteAnalyzerError::loadFailed(*s->interruption);
    if (s->result)
        co_return *s->result;
    if (s->failure)
        throw s->failure->error();
    if (s->failedToStart)
        throw WebsiteAnalyzerError::loadFailed(
            u"le lecteur de site de VeskoDesk (%1) est introuvable ; réinstalle l'application"_s.arg(kReaderName));
    throw WebsiteAnalyzerError::loadFailed(u"le navigateur intégré s'est arrêté de façon inattendue"_s);
}

} // namespace vesko
