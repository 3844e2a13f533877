/*
 * Encodes and decodes both directions between the application and its site reader. A request
 * becomes flag and value pairs, used either as a command line or as one compact JSON array of
 * strings per line. Each answer becomes one compact JSON object line whose single key names the
 * variant alternative, and snapshots travel as JSON with screenshots in Base64. The readers accept
 * what the writers produce. They return none for unknown flags, negative or non-numeric values, an
 * odd argument count or a missing URL, and for lines that are not the expected JSON type.
 */
#include "ai/website/SiteReaderProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kURL = u"--url"_s;
const QString kCaptures = u"--captures"_s;
const QString kLoadTimeout = u"--load-timeout-ms"_s;
const QString kDeadline = u"--deadline-ms"_s;
const QString kSettle = u"--settle-ms"_s;
const QString kScrollPause = u"--scroll-pause-ms"_s;

const QString kStage = u"stage"_s;
const QString kRenderProcess = u"renderProcess"_s;
const QString kSnapshot = u"snapshot"_s;
const QString kFailure = u"failure"_s;
const QString kKind = u"kind"_s;
const QString kReason = u"reason"_s;

const QString kLoading = u"loading"_s;
const QString kCapturing = u"capturing"_s;

// Both directions use this table. A kind that is not listed is written as "", and a name that is
// not listed reads back as the default, loadFailed.
struct KindName {
    WebsiteAnalyzerError::Kind kind;
    QString name;
};
const KindName kKindNames[] = {
    {WebsiteAnalyzerError::Kind::loadFailed, u"loadFailed"_s},
    {WebsiteAnalyzerError::Kind::invalidURL, u"invalidURL"_s},
    {WebsiteAnalyzerError::Kind::busy, u"busy"_s},
    {WebsiteAnalyzerError::Kind::sandboxUnavailable, u"sandboxUnavailable"_s},
};

QJsonArray stringArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// Non-string items become empty strings, and a value that is not an array gives an empty list.
QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

std::optional<QString> optionalString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QStringList siteReaderArguments(const SiteReaderRequest &request)
{
    const auto ms = [](std::chrono::milliseconds value) { return QString::number(value.count()); };
    // The URL is sent percent-encoded, matching the strict fromEncoded used when it is parsed.
    return {kURL,         QString::fromUtf8(request.url.toEncoded()),
            kCaptures,    QString::number(request.captures),
            kLoadTimeout, ms(request.timing.loadTimeout),
            kDeadline,    ms(request.timing.deadline),
            kSettle,      ms(request.timing.settle),
            kScrollPause, ms(request.timing.scrollPause)};
}

std::optional<SiteReaderRequest> parseSiteReaderArguments(const QStringList &arguments)
{
    SiteReaderRequest request;
    bool hasURL = false;
    // Steps two at a time, so an unpaired trailing name is never read; the odd count is rejected
    // after the loop. When a name repeats, the last value wins.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == kURL) {
            // The URL is not checked here: an unparsable value gives an invalid QUrl, but it still
            // counts as present.
            request.url = QUrl::fromEncoded(value.toUtf8(), QUrl::StrictMode);
            hasURL = true;
            continue;
        }
        bool ok = false;
        // Every value other than the URL must be a number of zero or more, and this is tested
        // before its name is looked at.
        const qint64 number = value.toLongLong(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        if (name == kCaptures)
            request.captures = int(std::min<qint64>(number, 100));
        else if (name == kLoadTimeout)
            request.timing.loadTimeout = std::chrono::milliseconds(number);
        else if (name == kDeadline)
            request.timing.deadline = std::chrono::milliseconds(number);
        else if (name == kSettle)
            request.timing.settle = std::chrono::milliseconds(number);
        else if (name == kScrollPause)
            request.timing.scrollPause = std::chrono::milliseconds(number);
        else
            return std::nullopt;
    }
    // ["--url", "x", "--captures"] has three items and is refused here, although the loop accepted
    // its first pair.
    if (!hasURL || arguments.size() % 2 != 0)
        return std::nullopt;
    return request;
}

QByteArray siteReaderRequestLine(const SiteReaderRequest &request)
{
    // Compact JSON escapes line ends inside strings, so the trailing '\n' alone ends the request.
    return QJsonDocument(stringArray(siteReaderArguments(request))).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<SiteReaderRequest> readSiteReaderRequestLine(const QByteArray &line)
{
    // trimmed() drops the line end and any surrounding whitespace before parsing.
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    if (!document.isArray())
        return std::nullopt;
    return parseSiteReaderArguments(stringList(document.array()));
}

WebsiteAnalyzerError SiteReaderFailure::error() const
{
    // Only sandboxUnavailable and loadFailed carry the reason; invalidURL and busy use fixed
    // errors.
    switch (kind) {
    case WebsiteAnalyzerError::Kind::invalidURL:
        return WebsiteAnalyzerError::invalidURL();
    case WebsiteAnalyzerError::Kind::busy:
        return WebsiteAnalyzerError::busy();
    case WebsiteAnalyzerError::Kind::sandboxUnavailable:
        return WebsiteAnalyzerError::sandboxUnavailable(reason);
    case WebsiteAnalyzerError::Kind::loadFailed:
        break;
    }
    return WebsiteAnalyzerError::loadFailed(reason);
}

QByteArray siteReaderLine(const SiteReaderMessage &message)
{
    QJsonObject object;
    // Exactly one key is written per line, naming the alternative held.
    if (const auto *stage = std::get_if<WebsiteBrandAnalyzer::Stage>(&message)) {
        object.insert(kStage, *stage == WebsiteBrandAnalyzer::Stage::loading ? kLoading : kCapturing);
    } else if (const auto *renderer = std::get_if<SiteReaderRenderProcess>(&message)) {
        object.insert(kRenderProcess, renderer->pid);
    } else if (const auto *snapshot = std::get_if<WebsiteSnapshot>(&message)) {
        object.insert(kSnapshot, snapshotToJson(*snapshot));
    } else if (const auto *failure = std::get_if<SiteReaderFailure>(&message)) {
        QString kind;
        // The table's kinds are distinct, so at most one entry matches.
        for (const KindName &entry : kKindNames) {
            if (entry.kind == failure->kind)
                kind = entry.name;
        }
        object.insert(kFailure, QJsonObject{{kKind, kind}, {kReason, failure->reason}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<SiteReaderMessage> readSiteReaderLine(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Keys are tried in the order stage, renderProcess, snapshot, failure, and the first one
    // present decides. A stage with an unknown text gives none instead of falling through to the
    // other keys.
    if (const QJsonValue stage = object.value(kStage); stage.isString()) {
        if (stage.toString() == kLoading)
            return WebsiteBrandAnalyzer::Stage::loading;
        if (stage.toString() == kCapturing)
            return WebsiteBrandAnalyzer::Stage::capturing;
        return std::nullopt;
    }
    // The id is stored as a JSON number; a fractional value is truncated.
    if (const QJsonValue pid = object.value(kRenderProcess); pid.isDouble())
        return SiteReaderRenderProcess{qint64(pid.toDouble())};
    if (const QJsonValue snapshot = object.value(kSnapshot); snapshot.isObject())
        return snapshotFromJson(snapshot.toObject());
    if (const QJsonValue failure = object.value(kFailure); failure.isObject()) {
        SiteReaderFailure result;
        const QString kind = failure.toObject().value(kKind).toString();
        // An unknown or missing kind leaves loadFailed.
        for (const KindName &entry : kKindNames) {
            if (entry.name == kind)
                result.kind = entry.kind;
        }
        result.reason = failure.toObject().value(kReason).toString();
        return result;
    }
    return std::nullopt;
}

QJsonObject snapshotToJson(const WebsiteSnapshot &snapshot)
{
    QJsonArray screenshots;
    for (const QByteArray &jpeg : snapshot.screenshots)
        screenshots.append(QString::fromLatin1(jpeg.toBase64()));
    QJsonObject json{
        {u"url"_s, QString::fromUtf8(snapshot.url.toEncoded())},
        {u"title"_s, snapshot.title},
        {u"metaDescription"_s, snapshot.metaDescription},
        {u"colors"_s, stringArray(snapshot.colors)},
        {u"fonts"_s, stringArray(snapshot.fonts)},
        {u"headings"_s, stringArray(snapshot.headings)},
        {u"screenshots"_s, screenshots},
    };
    // Absent optionals are left out of the object, and optionalString reads that absence back as
    // none.
    if (snapshot.themeColor)
        json.insert(u"themeColor"_s, *snapshot.themeColor);
    if (snapshot.iconURL)
        json.insert(u"iconURL"_s, QString::fromUtf8(snapshot.iconURL->toEncoded()));
    return json;
}

WebsiteSnapshot snapshotFromJson(const QJsonObject &json)
{
    WebsiteSnapshot snapshot;
    // No caps or format checks are applied again here; missing fields become empty values.
    snapshot.url = QUrl::fromEncoded(json.value(u"url"_s).toString().toUtf8());
    snapshot.title = json.value(u"title"_s).toString();
    snapshot.metaDescription = json.value(u"metaDescription"_s).toString();
    snapshot.themeColor = optionalString(json.value(u"themeColor"_s));
    snapshot.colors = stringList(json.value(u"colors"_s));
    snapshot.fonts = stringList(json.value(u"fonts"_s));
    snapshot.headings = stringList(json.value(u"headings"_s));
    for (const QJsonValue &item : json.value(u"screenshots"_s).toArray())
        snapshot.screenshots.append(QByteArray::fromBase64(item.toString().toLatin1()));
    if (const std::optional<QString> icon = optionalString(json.value(u"iconURL"_s)))
        snapshot.iconURL = QUrl::fromEncoded(icon->toUtf8());
    return snapshot;
}

} // namespace vesko
