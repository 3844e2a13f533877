#pragma once
// Reads a brand's website the way a visitor sees it: loads the page in an off-screen browser (1280 × 860, an
// off-the-record profile, so nothing is written to disk), runs the page script, scrolls down taking JPEG captures and
// returns a WebsiteSnapshot for AIService::suggestBrand.
//
// One snapshot at a time per analyzer: a second call while one runs fails with WebsiteAnalyzerError::busy. Each
// snapshot has an overall deadline (45 s) besides the 30 s page-load time-out; a page that never finishes loading,
// a server that stalls and a render process that dies all end it with WebsiteAnalyzerError::loadFailed. The browser
// view is torn down before the call returns or throws, however it ends. Main thread only; the application object
// must be a QApplication created after Qt::AA_ShareOpenGLContexts was set.
#include "ai/WebsiteSnapshot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace vesko {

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

    explicit WebsiteBrandAnalyzer(QObject *parent = nullptr);
    // A snapshot still running fails (loadFailed) and tears its view down.
    ~WebsiteBrandAnalyzer() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    bool isRunning() const { return !m_session.expired(); }
    // The process id of the running snapshot's page renderer, 0 when there is none.
    qint64 renderProcessId() const;

    // The page at `url` (http or https) with up to `captures` JPEG captures. Throws WebsiteAnalyzerError.
    QCoro::Task<WebsiteSnapshot> snapshot(QUrl url, int captures);

    // One snapshot's browser and wait; internal.
    struct Session;

Q_SIGNALS:
    void stageChanged(vesko::WebsiteBrandAnalyzer::Stage stage);

private:
    static QCoro::Task<WebsiteSnapshot> run(std::shared_ptr<Session> session, QUrl url, int captures, Timing timing,
                                            QPointer<WebsiteBrandAnalyzer> analyzer);

    Timing m_timing;
    std::weak_ptr<Session> m_session;
};

} // namespace vesko
