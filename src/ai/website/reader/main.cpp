// vesko-site-reader: the website analyzer's browser, in a process of its own. Started by the application either for
// one snapshot, ending once it has written its result or failure, or kept (--serve), reading one request per line
// on its standard input and ending at the end of that input (see WebsiteBrandAnalyzer and SiteReaderProtocol for
// the requests and the lines it writes). It draws the page on the offscreen platform, so no window ever reaches
// the desktop.
#include "ai/website/SiteReaderProtocol.h"
#include "ai/website/WebsiteAnalyzerError.h"
#include "ai/website/reader/OffscreenSiteReader.h"

#include <QApplication>
#include <QCoroTask>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

void write(const SiteReaderMessage &message)
{
    const QByteArray line = siteReaderLine(message);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QCoro::Task<> readSite(OffscreenSiteReader &reader, SiteReaderRequest request, bool thenQuit)
{
    reader.setTiming(request.timing);
    try {
        write(co_await reader.snapshot(request.url, request.captures));
    } catch (const WebsiteAnalyzerError &error) {
        write(SiteReaderFailure{error.kind(), error.reason()});
    } catch (const std::exception &error) {
        write(SiteReaderFailure{WebsiteAnalyzerError::Kind::loadFailed, QString::fromLocal8Bit(error.what())});
    }
    // Queued: a failure thrown before the first wait arrives here before the event loop runs.
    if (thenQuit)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    else
        reader.prepareNext();
}

// Kept between snapshots: each line of the standard input is a request; its end (the application closed it, or
// ended) ends the reader.
void serve(OffscreenSiteReader &reader, QObject *context)
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, context, [&reader, input, pending] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, count);
        qsizetype newline = 0;
        while ((newline = pending->indexOf('\n')) >= 0) {
            const QByteArray line = pending->left(newline);
            pending->remove(0, newline + 1);
            const std::optional<SiteReaderRequest> request = readSiteReaderRequestLine(line);
            if (!request)
                write(SiteReaderFailure{WebsiteAnalyzerError::Kind::invalidURL, {}});
            else
                readSite(reader, *request, false);
        }
    });
}

// The reader ends with the application that started it: killed or crashed, the application cannot stop it, and a
// browser left loading a page would run on for its whole deadline. The kernel sends SIGTERM when the parent goes;
// a parent gone before that was asked is seen at once.
bool followParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    bool given = false;
    const int parent = qEnvironmentVariableIntValue(siteReaderParentVariable, &given);
    return !given || int(::getppid()) == parent;
}

} // namespace

// Qt WebEngine's own code frees one of its objects through a base of another size (new-delete-type-mismatch in
// WebContentsAdapter's destructor); it is not ours to mend, and only the sanitizer build reads this.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

int main(int argc, char **argv)
{
    if (!followParent())
        return 3;
    // Never a window on the desktop, whatever the application's session uses.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application logs the lines of our own categories ("vesko.…") and keeps the rest for debugging.
    qSetMessagePattern(u"%{category}: %{message}"_s);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"VeskoDesk"_s);

    const QStringList arguments = QApplication::arguments().mid(1);
    const bool kept = arguments == QStringList{QString::fromLatin1(siteReaderServeArgument)};
    const std::optional<SiteReaderRequest> request = kept ? std::nullopt : parseSiteReaderArguments(arguments);
    if (!kept && !request) {
        write(SiteReaderFailure{WebsiteAnalyzerError::Kind::invalidURL, {}});
        return 2;
    }
    OffscreenSiteReader reader;
    QObject::connect(&reader, &OffscreenSiteReader::stageChanged, &app, [&reader](WebsiteBrandAnalyzer::Stage stage) {
        if (stage == WebsiteBrandAnalyzer::Stage::capturing)
            write(SiteReaderRenderProcess{reader.renderProcessId()});
        write(stage);
    });
    if (kept) {
        reader.prepareNext();
        serve(reader, &app);
    } else
        readSite(reader, *request, true);
    return app.exec();
}
