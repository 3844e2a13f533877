#pragma once
// What the application and its website reader (`vesko-site-reader`) say to each other. The application starts the
// reader with siteReaderArguments(); the reader writes one JSON object per line on its standard output:
//   {"stage": "loading" | "capturing"}         the step it is in
//   {"renderProcess": 1234}                     its page renderer's process id, before "capturing"
//   {"snapshot": {…}}                           the result, last
//   {"failure": {"kind": "…", "reason": "…"}}   a WebsiteAnalyzerError, last
// Anything else on the line (a library writing to standard output) is ignored by readSiteReaderLine().
//
// Started with siteReaderServeArgument alone, the reader is kept between snapshots: it reads one request per line on
// its standard input (siteReaderRequestLine()), answers each with the lines above, and ends at the end of its input.
#include "ai/WebsiteSnapshot.h"
#include "ai/website/WebsiteAnalyzerError.h"
#include "ai/website/WebsiteBrandAnalyzer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

namespace vesko {

struct SiteReaderRequest {
    QUrl url;
    int captures = 0;
    WebsiteBrandAnalyzer::Timing timing;
};

QStringList siteReaderArguments(const SiteReaderRequest &request);
// The environment variable that gives the reader the process id of the application that started it: a reader whose
// parent is already another process (the application died before the reader could ask to follow it) ends at once.
inline constexpr char siteReaderParentVariable[] = "VESKO_SITE_READER_PARENT";
// None when the arguments are not a request (then the reader reports invalidURL).
std::optional<SiteReaderRequest> parseSiteReaderArguments(const QStringList &arguments);

inline constexpr char siteReaderServeArgument[] = "--serve";
// One request to a kept reader, newline included: its arguments as a JSON array.
QByteArray siteReaderRequestLine(const SiteReaderRequest &request);
// None when the line is not a request.
std::optional<SiteReaderRequest> readSiteReaderRequestLine(const QByteArray &line);

struct SiteReaderRenderProcess {
    qint64 pid = 0;
};
struct SiteReaderFailure {
    WebsiteAnalyzerError::Kind kind = WebsiteAnalyzerError::Kind::loadFailed;
    QString reason;
    WebsiteAnalyzerError error() const;
};
using SiteReaderMessage =
    std::variant<WebsiteBrandAnalyzer::Stage, SiteReaderRenderProcess, WebsiteSnapshot, SiteReaderFailure>;

// One line, newline included.
QByteArray siteReaderLine(const SiteReaderMessage &message);
std::optional<SiteReaderMessage> readSiteReaderLine(const QByteArray &line);

QJsonObject snapshotToJson(const WebsiteSnapshot &snapshot);
WebsiteSnapshot snapshotFromJson(const QJsonObject &json);

} // namespace vesko
