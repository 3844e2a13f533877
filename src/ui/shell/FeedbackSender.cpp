/*
 * Builds and sends the feedback form's payload. body() assembles the JSON from the user's input,
 * the app and OS versions and the locale, and hasContent() tells whether there is anything to
 * send. send() posts it to the "feedback" function, either through a SupabaseClient or, without
 * one, with a direct HTTP POST carrying the publishable key. It yields nothing on success, or one
 * of two user-facing texts: rate limited or failed.
 */
#include "ui/shell/FeedbackSender.h"

#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "backend/http/HttpClient.h"
#include "model/store/Error.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace vesko {

QString FeedbackSender::kindRaw(Kind kind)
{
    return kind == Kind::bug ? u"bug"_s : u"feedback"_s;
}

// Reads PRETTY_NAME from the first os-release file that has a non-empty one, stripping one pair of
// matching quotes: PRETTY_NAME="X 1" gives "Linux X 1". With no such file or value it falls back
// to the kernel version.
QString FeedbackSender::osVersion()
{
    for (const QString &path : {u"/etc/os-release"_s, u"/usr/lib/os-release"_s}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.startsWith(u"PRETTY_NAME="))
                continue;
            // 12 is the length of "PRETTY_NAME=".
            QString value = line.mid(12);
            if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\''))
                && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            if (!value.isEmpty())
                return u"Linux "_s + value;
        }
    }
    return u"Linux "_s + QSysInfo::kernelVersion();
}

QString FeedbackSender::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // The same version appears twice, as "V (V)".
    return version + u" ("_s + version + u")"_s;
}

// The message is trimmed. The rating is sent only when given, and an address that is empty after
// trimming is left out.
QJsonObject FeedbackSender::body(Kind kind, const QString &message, std::optional<int> rating, const QString &email)
{
    QJsonObject object{
        {u"source"_s, u"app"_s},         {u"kind"_s, kindRaw(kind)},    {u"message"_s, message.trimmed()},
        {u"appVersion"_s, appVersion()}, {u"osVersion"_s, osVersion()}, {u"locale"_s, QLocale().name()},
    };
    if (rating)
        object.insert(u"rating"_s, *rating);
    // Blanks only: a line break the user typed stays.
    qsizetype start = 0, end = email.size();
    while (start < end && (email[start] == u' ' || email[start] == u'\t'))
        ++start;
    while (end > start && (email[end - 1] == u' ' || email[end - 1] == u'\t'))
        --end;
    const QString address = email.mid(start, end - start);
    if (!address.isEmpty())
        object.insert(u"email"_s, address);
    return object;
}

// A message of whitespace alone, with no rating, counts as empty.
bool FeedbackSender::hasContent(const QString &message, std::optional<int> rating)
{
    return !message.trimmed().isEmpty() || rating.has_value();
}

QCoro::Task<std::optional<QString>> FeedbackSender::send(QNetworkAccessManager *network, SupabaseConfig config,
                                                         QPointer<SupabaseClient> client, QJsonObject body,
                                                         QUrl baseUrl)
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    try {
        if (client) {
            SupabaseClient::FunctionCall call;
            call.function = u"feedback"_s;
            call.body = json;
            call.timeout = std::chrono::seconds(30);
            co_await client->functionRequest(std::move(call));
            co_return std::nullopt;
        }
        if (!network)
            co_return failedText;
        // Any trailing slash is dropped before the function path is appended: a base path "/api/"
        // gives "/api/functions/v1/feedback".
        QUrl url = baseUrl.isValid() ? baseUrl : config.address();
        url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + u"/functions/v1/feedback"_s);
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.timeout = std::chrono::seconds(60);
        request.body = json;
        request.withHeader("apikey", config.publishableKey.toUtf8()).withHeader("Content-Type", "application/json");
        HttpClient http(*network);
        const HttpResponse reply = co_await http.send(std::move(request));
        // Status 429 is told apart so the user sees the rate-limit text rather than the generic
        // failure.
        if (reply.status == 429)
            co_return rateLimitedText;
        if (!reply.isSuccess())
            co_return failedText;
        co_return std::nullopt;
    } catch (const SupabaseError &e) {
        if (e.kind() == SupabaseError::Kind::api && e.status() == 429)
            co_return rateLimitedText;
        co_return failedText;
    } catch (const std::exception &) {
        co_return failedText;
    }
}

} // namespace vesko
