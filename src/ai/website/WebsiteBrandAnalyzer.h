#pragma once
// Reads a brand's website the way a visitor sees it and returns a WebsiteSnapshot for AIService::suggestBrand: the
// page's texts, colours and fonts, and JPEG captures from the top down.
//
// The browser runs in a helper process, `vesko-site-reader`: the application itself never loads a browser engine, no
// window ever appears on the desktop (the helper draws off screen), and a browser that crashes ends the snapshot with
// a French error instead of the application. The helper can be started ahead (prepare) and is kept after a
// snapshot it answered, for the next one, until the application ends (see KeptSiteReader); each snapshot still
// opens its page in a browser profile of its own. Before starting it the analyzer checks that the browser can
// isolate the pages it opens (see BrowserSandbox) and refuses with a French explanation otherwise.
//
// One snapshot at a time per analyzer: a second call while one runs fails with WebsiteAnalyzerError::busy. Each
// snapshot has an overall deadline (45 s) besides the 30 s page-load time-out; a page that never finishes loading,
// a server that stalls, a render process or a helper that dies all end it with WebsiteAnalyzerError::loadFailed.
// Destroying the analyzer ends a running snapshot (loadFailed) and its helper. Main thread only.
#include "ai/WebsiteSnapshot.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesko {

enum class BrowserSandbox;

class WebsiteBrandAnalyzer : public QObject {
    Q_OBJECT
public:
    // The steps the import screen shows, in order.
    enum class Stage { loading, capturing, analyzing, done };
    Q_ENUM(Stage)
    static QList<Stage> allStages();
    static QString title(Stage stage);

    // How long each step may take. Tests shorten them; the defaults are the product's.
    struct Timing {
        std::chrono::milliseconds loadTimeout{30'000};
        std::chrono::milliseconds deadline{45'000};
        std::chrono::milliseconds settle{1'500};
        std::chrono::milliseconds scrollPause{700};
    };

    static constexpr double jpegQuality = 0.72;
    static QString userAgent();
    // Forwarded from WebsitePage, where the browser-free rules live.
    static std::optional<QUrl> normalizedURL(const QString &text);
    static std::optional<QString> hexColor(const QString &css);
    // An absolute http or https address with a host: the only kind a snapshot opens.
    static bool isReadableURL(const QUrl &url);

    // The helper program: $VESKO_SITE_READER when set, else `vesko-site-reader` beside the running executable.
    static QString defaultReaderProgram();

    explicit WebsiteBrandAnalyzer(QObject *parent = nullptr);
    ~WebsiteBrandAnalyzer() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    void setReaderProgram(QString program) { m_program = std::move(program); }
    // Tests stand in for the sandbox check (probeBrowserSandbox by default).
    void setSandboxProbe(std::function<BrowserSandbox()> probe) { m_probe = std::move(probe); }

    bool isRunning() const { return !m_session.expired(); }
    // Starts the helper ahead of a snapshot, so that its browser is ready when the user asks; nothing when the
    // sandbox check refuses or a helper is already kept.
    void prepare();
    // The helper kept between snapshots (0 when there is none), and its end.
    static qint64 keptReaderProcessId();
    static void endKeptReader();
    // The running snapshot's helper process id, and its page renderer's once the helper has reported it; 0 when
    // there is none.
    qint64 readerProcessId() const;
    qint64 renderProcessId() const;

    // The page at `url` (http or https) with up to `captures` JPEG captures. Throws WebsiteAnalyzerError.
    QCoro::Task<WebsiteSnapshot> snapshot(QUrl url, int captures);

    // One snapshot's helper and wait; internal.
    struct Session;

Q_SIGNALS:
    // Loading, then capturing once the page has loaded.
    void stageChanged(vesko::WebsiteBrandAnalyzer::Stage stage);

private:
    Timing m_timing;
    QString m_program;
    std::function<BrowserSandbox()> m_probe;
    std::weak_ptr<Session> m_session;
};

} // namespace vesko
