/*
 * Sends one plain-text mail per call. The call's coroutine hands mailerSend to a thread pool of
 * its own and awaits the result. mailerSend builds the whole message in memory and has libcurl
 * upload it over SMTP, feeding it through mailerRead. Each send uses a curl handle of its own, so
 * calls share only the pool.
 */
#include "server/Mailer.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QtConcurrent>

#include <QCoroFuture>

#include <curl/curl.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcServerMail, "vesko.server.mail")

namespace vesko {

namespace {

// The message, and how much of it libcurl has already taken; mailerRead advances `offset`.
struct MailerPayload {
    QByteArray bytes;
    qsizetype offset = 0;
};

// libcurl's read callback copies at most size*count bytes from where the last call stopped. Once
// every byte has been given it returns 0, which libcurl takes as the end of the upload.
size_t mailerRead(char *buffer, size_t size, size_t count, void *user)
{
    auto *payload = static_cast<MailerPayload *>(user);
    const size_t room = size * count;
    const size_t left = size_t(payload->bytes.size() - payload->offset);
    const size_t taken = std::min(room, left);
    memcpy(buffer, payload->bytes.constData() + payload->offset, taken);
    payload->offset += qsizetype(taken);
    return taken;
}

// An RFC 2047 encoded word carries the UTF-8 text in base64, so a subject outside ASCII reaches
// the header intact.
QByteArray mailerHeader(const QString &text)
{
    return "=?UTF-8?B?"_ba + text.toUtf8().toBase64() + "?="_ba;
}

bool mailerSend(const ServerConfig::Smtp &smtp, const QString &to, const QString &subject, const QString &text)
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return false;
    MailerPayload payload;
    // The body is base64 as well, as its Content-Transfer-Encoding header says, so lines and bytes
    // outside ASCII pass the relay unchanged.
    payload.bytes = "Date: "_ba + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1() + "\r\n"_ba
                    + "To: <"_ba + to.toUtf8() + ">\r\n"_ba + "From: <"_ba + smtp.from.toUtf8() + ">\r\n"_ba
                    + "Subject: "_ba + mailerHeader(subject) + "\r\n"_ba + "MIME-Version: 1.0\r\n"_ba
                    + "Content-Type: text/plain; charset=UTF-8\r\n"_ba + "Content-Transfer-Encoding: base64\r\n\r\n"_ba
                    + text.toUtf8().toBase64() + "\r\n"_ba;
    const QByteArray url = smtp.url.toUtf8();
    const QByteArray user = smtp.user.toUtf8();
    const QByteArray password = smtp.password.toUtf8();
    const QByteArray from = "<"_ba + smtp.from.toUtf8() + ">"_ba;
    const QByteArray recipient = "<"_ba + to.toUtf8() + ">"_ba;
    curl_slist *recipients = curl_slist_append(nullptr, recipient.constData());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Credentials are sent only when a user is configured; with an empty one the mail goes without
    // authentication.
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // CURLUSESSL_ALL makes the transfer fail when TLS cannot be had, instead of sending in clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &mailerRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &payload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // The 60 seconds bound the whole exchange, which is what frees a worker thread from a relay
    // that hangs; NOSIGNAL keeps libcurl from using signals for that time-out on a worker thread.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        qCWarning(lcServerMail) << "SMTP relay refused the message:" << curl_easy_strerror(result);
    return result == CURLE_OK;
}

// More than every server of the process runs at once: the servers' queues are what bound the mails.
struct MailerThreads : QThreadPool {
    MailerThreads() { setMaxThreadCount(16); }
};

} // namespace

Mailer::Mailer(ServerConfig::Smtp smtp)
    : m_smtp(std::move(smtp))
{
}

QCoro::Task<bool> Mailer::operator()(QString to, QString subject, QString text) const
{
    // Threads of their own: a relay that hangs holds them up to the time-out, never the threads others share. The
    // server's queue lets only a few mails run at once.
    static MailerThreads mailThreads;
    // The lambda runs on another thread, so it is given copies of the settings and texts, not
    // `this`.
    const ServerConfig::Smtp smtp = m_smtp;
    QFuture<bool> work = QtConcurrent::run(static_cast<QThreadPool *>(&mailThreads),
                                           [smtp, to, subject, text] { return mailerSend(smtp, to, subject, text); });
    co_return co_await work;
}

} // namespace vesko
