#pragma once
// The site reader's browser, inside the helper process `vesko-site-reader`: loads the page in Qt WebEngine (1280 ×
// 860, an off-the-record profile, so nothing is written to disk), runs the page script, scrolls down taking JPEG
// captures and returns a WebsiteSnapshot. The helper runs on the offscreen platform, so its view is never a window
// the desktop sees.
//
// One snapshot at a time per reader: a second call while one runs fails with WebsiteAnalyzerError::busy. Each
// snapshot has an overall deadline besides the page-load time-out; a page that never finishes loading, a server
// that stalls and a render process that dies all end it with WebsiteAnalyzerError::loadFailed, whose reason is a
// French sentence (Chromium's own error code goes to the log). The browser view is torn down before the call
// returns or throws, however it ends; a reader kept between snapshots can open the next one's ahead (prepareNext). Main
// thread only; the application object must be a QApplication created after Qt::AA_ShareOpenGLContexts was set.
#include "ai/WebsiteSnapshot.h"
#include "ai/website/WebsiteBrandAnalyzer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace vesko {

class OffscreenSiteReader : public QObject {
    Q_OBJECT
public:
    using Stage = WebsiteBrandAnalyzer::Stage;
    using Timing = WebsiteBrandAnalyzer::Timing;

    explicit OffscreenSiteReader(QObject *parent = nullptr);
    // A snapshot still running fails (loadFailed) and tears its view down.
    ~OffscreenSiteReader() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    bool isRunning() const { return !m_session.expired(); }
    // The process id of the running snapshot's page renderer, 0 when there is none.
    qint64 renderProcessId() const;

    // The page at `url` (http or https) with up to `captures` JPEG captures. Throws WebsiteAnalyzerError.
    QCoro::Task<WebsiteSnapshot> snapshot(QUrl url, int captures);
    // Opens the browser of the next snapshot ahead (a fresh profile and view, its renderer started on a blank page),
    // for a reader kept between snapshots; nothing while a snapshot runs or one is ready.
    void prepareNext();

    // One snapshot's browser and wait; internal.
    struct Session;

Q_SIGNALS:
    // Loading, then capturing once the page has loaded.
    void stageChanged(vesko::WebsiteBrandAnalyzer::Stage stage);

private:
    static QCoro::Task<WebsiteSnapshot> run(std::shared_ptr<Session> session, QUrl url, int captures, Timing timing,
                                            QPointer<OffscreenSiteReader> reader);

    static std::shared_ptr<Session> newSession();

    Timing m_timing;
    std::weak_ptr<Session> m_session;
    std::shared_ptr<Session> m_spare;
};

} // namespace vesko
