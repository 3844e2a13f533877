// vesko-site-reader: the website analyzer's browser, in a process of its own. Started by the application for one
// snapshot (see WebsiteBrandAnalyzer and SiteReaderProtocol for the arguments and the lines it writes), it draws
// the page on the offscreen platform, so no window ever reaches the desktop, and ends once it has written its
// result or failure.
#include "ai/website/SiteReaderProtocol.h"
#include "ai/website/WebsiteAnalyzerError.h"
#include "ai/website/reader/OffscreenSiteReader.h"

#include <QApplication>
#include <QCoroTask>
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

QCoro::Task<> readSite(OffscreenSiteReader &reader, SiteReaderRequest request)
{
    try {
        write(co_await reader.snapshot(request.url, request.captures));
    } catch (const WebsiteAnalyzerError &error) {
        write(SiteReaderFailure{error.kind(), error.reason()});
    } catch (const std::exception &error) {
        write(SiteReaderFailure{WebsiteAnalyzerError::Kind::loadFailed, QString::fromLocal8Bit(error.what())});
    }
    // Queued: a failure thrown before the first wait arrives here before the event loop runs.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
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

    const std::optional<SiteReaderRequest> request = parseSiteReaderArguments(QApplication::arguments().mid(1));
    if (!request) {
        write(SiteReaderFailure{WebsiteAnalyzerError::Kind::invalidURL, {}});
        return 2;
    }
    OffscreenSiteReader reader;
    reader.setTiming(request->timing);
    QObject::connect(&reader, &OffscreenSiteReader::stageChanged, &app, [&reader](WebsiteBrandAnalyzer::Stage stage) {
        if (stage == WebsiteBrandAnalyzer::Stage::capturing)
            write(SiteReaderRenderProcess{reader.renderProcessId()});
        write(stage);
    });
    readSite(reader, *request);
    return app.exec();
}
