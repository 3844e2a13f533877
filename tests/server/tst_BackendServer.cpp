// The self-hosted backend's accounts, rows and storage, driven by the desktop's own backend client and uploader and
// by raw requests where the desktop has no client: accounts and their French errors, refresh-token rotation, sign-out
// and deletion, ownership of rows and upload addresses, media types and storage, body caps, recovery links, rate
// limits, and the request log. The networks' sign-in handoffs and the cloud mirror are in tst_BackendServerCloud.
// Every test runs on SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster.
#include "BackendServerTest.h"
#include "backend/MediaUploader.h"
#include "backend/SupabaseError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a test video body of exactly size bytes: a 12-byte head, then 'v' filler up to size. For
// example, mp4Bytes(100) gives the head plus 88 'v' bytes, so size must be at least 12.
QByteArray mp4Bytes(qsizetype size)
{
    // The explicit length 12 is needed because the literal starts with zero bytes, and QByteArray
    // would stop at the first one without it.
    QByteArray bytes = QByteArray("\x00\x00\x00\x18"
                                  "ftypisom",
                                  12);
    bytes += QByteArray(size - bytes.size(), 'v');
    return bytes;
}

// Wraps the sign-in in a Task<> so that it and tryToSignUp have the same type and can share the
// conditional in authErrorsReachTheDesktopInFrench. The strings are taken by value because a
// coroutine keeps its by-value parameters in its frame across the await.
QCoro::Task<> tryToSignIn(SupabaseClient &client, QString email, QString password)
{
    co_await client.signIn(email, password);
}

// Same wrapper for sign-up, so a failing sign-up can be awaited like a failing sign-in. The client
// is held by reference and must outlive the task.
QCoro::Task<> tryToSignUp(SupabaseClient &client, QString email, QString password)
{
    co_await client.signUp(email, password, u"Autre"_s);
}

} // namespace

class tst_BackendServer : public BackendServerTest {
    Q_OBJECT
private Q_SLOTS:
    void authErrorsReachTheDesktopInFrench_data();
    void authErrorsReachTheDesktopInFrench();
    void updateUserAndProfile();
    void refreshTokensRotate();
    void signOutAndDeletionEndEverySignIn();
    void usersSeeOnlyTheirOwnRows();
    void mediaUploadsAndReads();
    void mediaTypesAreCheckedAgainstBytes();
    void oversizedBodiesAreRefusedBeforeReading();
    void recoveryAndEmailLinks();
    void anonymousWritesAreRateLimited();
    // Declared last, so QTest runs it after the other slots have added the tokens and passwords
    // they handled to m_secrets.
    void logHoldsNoSecret() { checkLogHoldsNoSecret(); }
};

// Each row names the credentials, whether to sign in (true) or sign up (false), and the exact
// French message the desktop client must surface.
void tst_BackendServer::authErrorsReachTheDesktopInFrench_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<QString>("expected");

    QTest::newRow("wrong password") << u"lea@example.fr"_s << u"pas-le-bon-mot"_s << true
                                    << u"E-mail ou mot de passe incorrect."_s;
    // An unknown address gets the same message as a wrong password, so the answer does not reveal
    // whether an account exists.
    QTest::newRow("unknown address") << u"personne@example.fr"_s << kPassword << true
                                     << u"E-mail ou mot de passe incorrect."_s;
    // The address differs from the one signed up only by case, and it still counts as taken.
    QTest::newRow("taken address, other case")
        << u"LEA@example.fr"_s << kPassword << false << u"Un compte existe déjà avec cette adresse."_s;
    QTest::newRow("short password") << u"neuf@example.fr"_s << u"court"_s << false
                                    << u"Le mot de passe est trop faible."_s;
    // 1025 'x' characters are 1025 UTF-8 bytes, one past 1024, so this row sits just over the
    // limit.
    QTest::newRow("password over 1024 bytes")
        << u"long@example.fr"_s << QString(1025, u'x') << false << u"Le mot de passe est trop faible."_s;
}

void tst_BackendServer::authErrorsReachTheDesktopInFrench()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, signIn);
    QFETCH(QString, expected);
    // The account has to exist before the rows on a wrong password or a taken address mean
    // anything.
    signUp(client(0), u"lea@example.fr"_s);

    // A second client attempts the request, so client(0)'s session stays untouched.
    StartedTask<> attempt(signIn ? tryToSignIn(client(1), email, password) : tryToSignUp(client(1), email, password));
    QVERIFY(attempt.wait());
    QVERIFY(attempt.failed());
    QCOMPARE(attempt.errorMessage(), expected);
}

void tst_BackendServer::updateUserAndProfile()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    QCOMPARE(session.user.email, u"lea@example.fr"_s);

    // A null password leaves it unchanged; only the display name changes, and the server's
    // profiles row must follow.
    const SupabaseSession renamed = finish(client(0).updateUser(u"Léa Martin"_s, std::nullopt));
    QCOMPARE(renamed.user.displayName, u"Léa Martin"_s);
    QCOMPARE(m_server->database().scalar(u"SELECT display_name FROM profiles"_s)->toString(), u"Léa Martin"_s);

    // Setting the current password again is refused with its own message.
    StartedTask<SupabaseSession> same(client(0).updateUser(std::nullopt, kPassword));
    QVERIFY(same.wait());
    QCOMPARE(same.errorMessage(), u"Le nouveau mot de passe doit être différent de l’ancien."_s);

    finish(client(0).updateUser(std::nullopt, u"un-autre-mot-de-passe"_s));
    m_secrets << u"un-autre-mot-de-passe"_s;
    // From another client, the old password no longer signs in; the new one reaches the same user
    // id.
    StartedTask<SupabaseSession> oldPassword(client(1).signIn(u"lea@example.fr"_s, kPassword));
    QVERIFY(oldPassword.wait());
    QVERIFY(oldPassword.failed());
    QCOMPARE(finish(client(1).signIn(u"lea@example.fr"_s, u"un-autre-mot-de-passe"_s)).user.id, session.user.id);
}

void tst_BackendServer::refreshTokensRotate()
{
    const SupabaseSession first = signUp(client(0), u"lea@example.fr"_s);
    const SupabaseSession second = finish(client(0).refreshSession());
    QVERIFY(second.refreshToken != first.refreshToken);

    // Sends the grant raw instead of through the client, so the test chooses which token is
    // presented, including a stale one.
    const auto grant = [&](const QString &token) {
        return send("POST", u"/auth/v1/token?grant_type=refresh_token"_s,
                    QJsonDocument(QJsonObject{{u"refresh_token"_s, token}}).toJson(),
                    {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}});
    };
    // The answer to the first grant was lost: the same token again gets the same successor, while it is unused.
    const HttpResponse retried = grant(first.refreshToken);
    QCOMPARE(retried.status, 200);
    QCOMPARE(QJsonDocument::fromJson(retried.body).object().value(u"refresh_token"_s).toString(), second.refreshToken);

    // Once the successor is spent, the first token is a stolen one: the sign-in ends.
    const SupabaseSession third = finish(client(0).refreshSession());
    m_secrets << second.accessToken << second.refreshToken << third.accessToken << third.refreshToken;
    // A grant's answer is written as QJsonDocument writes it, with the members of every other session answer.
    const HttpResponse fresh = grant(third.refreshToken);
    QCOMPARE(fresh.status, 200);
    const QJsonObject freshSession = QJsonDocument::fromJson(fresh.body).object();
    m_secrets << freshSession[u"access_token"_s].toString() << freshSession[u"refresh_token"_s].toString();
    // The body must equal QJsonDocument's compact output of itself: same member order and spacing.
    QCOMPARE(QJsonDocument(freshSession).toJson(QJsonDocument::Compact), fresh.body);
    const QJsonObject retriedSession = QJsonDocument::fromJson(retried.body).object();
    QCOMPARE(freshSession.keys(), retriedSession.keys());
    QCOMPARE(freshSession[u"user"_s], retriedSession[u"user"_s]);
    QCOMPARE(freshSession[u"expires_in"_s], retriedSession[u"expires_in"_s]);
    // Presenting first after its successor was spent is treated as reuse. It fails with
    // refresh_token_already_used and ends the whole sign-in.
    const HttpResponse reused = grant(first.refreshToken);
    QCOMPARE(reused.status, 400);
    QCOMPARE(QJsonDocument::fromJson(reused.body).object().value(u"error_code"_s).toString(),
             u"refresh_token_already_used"_s);
    // Ending the sign-in revokes even the access token of a later rotation, and third's refresh
    // token no longer grants either.
    QCOMPARE(sendAs(third, "GET", u"/auth/v1/user"_s).status, 403);
    QCOMPARE(grant(third.refreshToken).status, 400);
}

void tst_BackendServer::signOutAndDeletionEndEverySignIn()
{
    const SupabaseSession a = signUp(client(0), u"lea@example.fr"_s);
    // Two sign-ins of the same account on two clients; a's sign-out must end b's as well.
    const SupabaseSession b = finish(client(1).signIn(u"lea@example.fr"_s, kPassword));
    QCOMPARE(sendAs(b, "GET", u"/auth/v1/user"_s).status, 200);
    finish(client(0).signOut());
    QCOMPARE(sendAs(b, "GET", u"/auth/v1/user"_s).status, 403);

    const SupabaseSession c = finish(client(1).signIn(u"lea@example.fr"_s, kPassword));
    const SupabaseSession d = finish(client(2).signIn(u"lea@example.fr"_s, kPassword));
    // The media upload lets the deletion below be checked against storage and the media table.
    const QUrl media = finish(MediaUploader(client(1)).upload(PublishableMedia{jpegBytes(), u"image/jpeg"_s}));
    StartedTask<> refused(client(1).deleteAccount(u"autre@example.fr"_s));
    QVERIFY(refused.wait());
    QCOMPARE(refused.errorMessage(), u"La confirmation ne correspond pas à l'adresse du compte."_s);

    // The confirmation is accepted with surrounding spaces and another case, so it is compared
    // trimmed and case-insensitively.
    finish(client(1).deleteAccount(u"  LEA@Example.fr "_s));
    QCOMPARE(sendAs(d, "GET", u"/auth/v1/user"_s).status, 403);
    QCOMPARE(send("GET", media.path()).status, 404);
    QVERIFY(QDir(m_dir->filePath(u"storage/media/"_s) + c.user.id).isEmpty());
    // Deletion leaves no row of the account in any of these tables, since it was the only account.
    for (const QString &table : {u"users"_s, u"profiles"_s, u"sign_ins"_s, u"refresh_tokens"_s, u"media"_s})
        QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM "_s + table)->toInt(), 0);
    StartedTask<SupabaseSession> gone(client(2).signIn(u"lea@example.fr"_s, kPassword));
    QVERIFY(gone.wait());
    QCOMPARE(gone.errorMessage(), u"E-mail ou mot de passe incorrect."_s);
    m_secrets << a.accessToken << b.accessToken << c.accessToken << d.accessToken;
}

void tst_BackendServer::usersSeeOnlyTheirOwnRows()
{
    const SupabaseSession a = signUp(client(0), u"lea@example.fr"_s);
    const SupabaseSession b = signUp(client(1), u"tom@example.fr"_s);

    // B aiming at A's profile row changes nothing and sees nothing.
    const HttpResponse patched = sendAs(b, "PATCH", u"/rest/v1/profiles?id=eq."_s + a.user.id,
                                        R"({"display_name":"Pirate"})"_ba);
    // The patch aimed at another user's row answers 200 with an empty array: it is filtered to the
    // caller's rows, not refused.
    QCOMPARE(patched.status, 200);
    QCOMPARE(QJsonDocument::fromJson(patched.body).array().size(), 0);
    // Both arguments null changes nothing and returns A's current user, whose name must still be
    // the one from sign-up.
    QCOMPARE(finish(client(0).updateUser(std::nullopt, std::nullopt)).user.displayName, u"Léa"_s);

    // A's signed upload address is A's alone: B's file never lands on it, by another path or another type.
    const HttpResponse granted = sendAs(a, "POST", u"/functions/v1/media-upload"_s,
                                        R"({"contentType":"video/mp4"})"_ba);
    const QJsonObject grant = QJsonDocument::fromJson(granted.body).object();
    const QUrl signedUrl(grant.value(u"signedUrl"_s).toString());
    // The token in the signed URL's query is what the PUT below presents. It goes into m_secrets
    // because it is a credential.
    const QString token = QUrlQuery(signedUrl).queryItemValue(u"token"_s);
    m_secrets << token;
    const auto put = [&](const QString &path, const QByteArray &type) {
        return send("PUT", u"/storage/v1/object/upload/sign/media/"_s + path + u"?token="_s + token, mp4Bytes(100),
                    {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, type}});
    };
    // The token is bound to its granted path: the same token on B's folder is refused.
    QCOMPARE(put(b.user.id + u"/00000000000000000000000000000000.mp4"_s, "video/mp4").status, 400);
    // It is also bound to the granted type, so video/quicktime on the same path is refused.
    QCOMPARE(put(grant.value(u"path"_s).toString(), "video/quicktime").status, 400);
    QCOMPARE(put(grant.value(u"path"_s).toString(), "video/mp4").status, 200);
    // The token is used up by the successful PUT, and the same upload again is refused.
    QCOMPARE(put(grant.value(u"path"_s).toString(), "video/mp4").status, 400); // single use
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT user_id FROM media WHERE path = ?"_s, {grant.value(u"path"_s).toString()})
                 ->toString(),
             a.user.id);
    m_secrets << a.accessToken << b.accessToken;
}

void tst_BackendServer::mediaUploadsAndReads()
{
    signUp(client(0), u"lea@example.fr"_s);
    MediaUploader uploader(client(0));
    const QUrl image = finish(uploader.upload(PublishableMedia{jpegBytes(), u"image/jpeg"_s}));
    // 3 MiB of video, large enough for the byte-range reads below.
    const QByteArray video = mp4Bytes(3 * 1024 * 1024);
    const QUrl movie = finish(uploader.upload(PublishableMedia{video, u"video/mp4"_s, MediaKind::video}));

    const HttpResponse read = send("GET", image.path());
    QCOMPARE(read.status, 200);
    QCOMPARE(read.body, jpegBytes());
    QCOMPARE(read.header("Content-Type"), "image/jpeg"_ba);
    QCOMPARE(read.header("X-Content-Type-Options"), "nosniff"_ba);

    // Byte ranges are inclusive: 100-199 is 100 bytes, video.mid(100, 100), answered as 206 with
    // the full size after the slash.
    const HttpResponse part = send("GET", movie.path(), {}, {{"Range"_ba, "bytes=100-199"_ba}});
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, video.mid(100, 100));
    QCOMPARE(part.header("Content-Range"), "bytes 100-199/"_ba + QByteArray::number(video.size()));
    // A suffix range "-10" gives the last 10 bytes.
    QCOMPARE(send("GET", movie.path(), {}, {{"Range"_ba, "bytes=-10"_ba}}).body, video.right(10));
    // A start past the end of the file is answered 416.
    QCOMPARE(send("GET", movie.path(), {}, {{"Range"_ba, "bytes=99999999-"_ba}}).status, 416);
    // A dot-dot path must not reach the database file beside storage.
    QCOMPARE(send("GET", u"/storage/v1/object/public/media/../backend.db"_s).status, 404);
    // No partial upload is left behind in the incoming folder after successful uploads.
    QVERIFY(QDir(m_dir->filePath(u"storage/.incoming"_s)).isEmpty());
}

void tst_BackendServer::mediaTypesAreCheckedAgainstBytes()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    // A PNG signature followed by 100 filler bytes, valid enough to pass the byte check for
    // image/png.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(100, 'p');
    struct Case {
        QByteArray type;
        QByteArray body;
        int status;
    };
    // The declared type must be one the server takes and must match the bytes. An empty body is a
    // 400, not a 415.
    const Case cases[] = {
        {"image/png", png, 200},
        {"image/jpeg", png, 415},             // PNG bytes called JPEG
        {"image/gif", "GIF89a-----"_ba, 415}, // a type that is not taken
        {"text/html", "<script>"_ba, 415},
        {"image/jpeg", {}, 400},
    };
    for (const Case &test : cases) {
        const HttpResponse answer = sendAs(session, "POST", u"/functions/v1/media-upload"_s, test.body, test.type);
        QVERIFY2(answer.status == test.status, test.type + ": " + answer.body);
        // Every refusal carries a non-empty message for the desktop to show.
        if (answer.status != 200)
            QVERIFY(!QJsonDocument::fromJson(answer.body).object().value(u"message"_s).toString().isEmpty());
    }
    const HttpResponse signedGrant = sendAs(session, "POST", u"/functions/v1/media-upload"_s,
                                            R"({"contentType":"video/quicktime"})"_ba);
    const QUrl signedUrl(QJsonDocument::fromJson(signedGrant.body).object().value(u"signedUrl"_s).toString());
    // The signed PUT route checks bytes too: JPEG bytes under a video type are refused.
    const HttpResponse disguised = send("PUT", signedUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                                        jpegBytes(),
                                        {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "video/quicktime"_ba}});
    QCOMPARE(disguised.status, 415);
    // Only the PNG from the first case was stored.
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM media"_s)->toInt(), 1);
    QVERIFY(QDir(m_dir->filePath(u"storage/.incoming"_s)).isEmpty());
}

void tst_BackendServer::oversizedBodiesAreRefusedBeforeReading()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    struct Case {
        QString path;
        qint64 length;
    };
    const Case cases[] = {
        {u"/storage/v1/object/upload/sign/media/x/y.mp4?token=t"_s, 300LL * 1024 * 1024},
        {u"/functions/v1/media-upload"_s, 8 * 1024 * 1024 + 1},
        {u"/functions/v1/feedback"_s, 64 * 1024 + 1},
        {u"/auth/v1/signup"_s, 64 * 1024 + 1},
    };
    for (const Case &test : cases) {
        // Only the head is sent: the answer must come without the body.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        // Storage uploads are PUTs; the other routes take POST.
        const QByteArray method = test.path.startsWith(u"/storage"_s) ? "PUT"_ba : "POST"_ba;
        // Each declared length is one byte past its route's cap, or 300 MiB for storage. The 413
        // on the storage row comes even though its token "t" is not a real one.
        socket.write(method + ' ' + test.path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "_ba
                     + QByteArray::number(test.length) + "\r\nAuthorization: Bearer "_ba + session.accessToken.toUtf8()
                     + "\r\napikey: "_ba + kKey.toUtf8() + "\r\nContent-Type: video/mp4\r\n\r\n"_ba);
        QByteArray answer;
        // Reads until the blank line that ends the answer's head, then checks the status line.
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return answer.contains("\r\n\r\n");
            },
            5000));
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
    }
    m_secrets << session.accessToken;
}

void tst_BackendServer::recoveryAndEmailLinks()
{
    signUp(client(0), u"lea@example.fr"_s);
    // With no mail sender set, recovery fails and the message mentions SMTP.
    StartedTask<> noMail(client(1).recoverPassword(u"lea@example.fr"_s));
    QVERIFY(noMail.wait());
    QVERIFY(noMail.failed());
    QVERIFY(noMail.errorMessage().contains(u"SMTP"_s));

    // Records each mail as recipient, newline, text, so the link can be pulled out of it.
    m_server->setMailSender([this](QString to, QString, QString text) -> QCoro::Task<bool> {
        m_mails << to + u'\n' + text;
        co_return true;
    });
    // An unknown address gets the same success but sends no mail.
    finish(client(1).recoverPassword(u"inconnu@example.fr"_s));
    QVERIFY(m_mails.isEmpty());
    finish(client(1).recoverPassword(u"lea@example.fr"_s));
    QCOMPARE(m_mails.size(), 1);
    const QRegularExpressionMatch found = QRegularExpression(u"(http://\\S+)"_s).match(m_mails.first());
    QVERIFY2(found.hasMatch(), qPrintable(m_mails.first()));
    const QUrl link(found.captured(1));
    m_secrets << QUrlQuery(link).queryItemValue(u"token"_s);

    const auto [status, location] = land(link.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    QCOMPARE(status, 303);
    const QUrl callback(QString::fromUtf8(location));
    QCOMPARE(callback.scheme() + u"://"_s + callback.host(), u"vesko://auth-callback"_s);
    const std::optional<SupabaseSession> linked = finish(client(1).completeAuth(callback));
    QVERIFY(linked);
    QCOMPARE(linked->user.email, u"lea@example.fr"_s);
    m_secrets << linked->accessToken << linked->refreshToken;

    // A link works once; another redirect is refused.
    QVERIFY(land(link.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).second.contains("error_code=otp_expired"));
    QUrlQuery elsewhere(link);
    elsewhere.removeAllQueryItems(u"redirect_to"_s);
    elsewhere.addQueryItem(u"redirect_to"_s, u"https://evil.example"_s);
    QUrl redirected = link;
    redirected.setQuery(elsewhere);
    // A link whose redirect_to is changed to another site is refused with 400.
    QCOMPARE(land(redirected.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).first, 400);
}

void tst_BackendServer::anonymousWritesAreRateLimited()
{
    // Only three requests per address, so the limits are reached within a few calls.
    ServerConfig limited = config();
    limited.rateLimitPerAddress = 3;
    // The fixture's server and clients are torn down and rebuilt on a fresh folder and database,
    // so the lower limit starts from zero counts.
    m_clients.clear();
    m_server.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    limited.storageFolder = m_dir->filePath(u"storage"_s);
    limited.database.path = m_dir->filePath(u"backend.db"_s);
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    startServer(limited);

    const HttpHeaders headers{{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}};
    const QByteArray event = R"({"event":"app_launch","source":"app","install_id":"i","app_version":"1",
                                 "os_version":"Debian","properties":{}})"_ba;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(send("POST", u"/rest/v1/analytics_events"_s, event, headers).status, 201);
    // The fourth event from the same address is limited.
    QCOMPARE(send("POST", u"/rest/v1/analytics_events"_s, event, headers).status, 429);
    // Without apikey the answer is 401, not 429, even past the limit.
    QCOMPARE(send("POST", u"/rest/v1/analytics_events"_s, event, {}).status, 401);

    const QByteArray feedback = R"({"source":"app","kind":"bug","message":"Plantage","appVersion":"1"})"_ba;
    // Feedback has its own count, apart from events: it is still accepted after the events were
    // limited.
    QCOMPARE(send("POST", u"/functions/v1/feedback"_s, feedback, headers).status, 200);
    // A blank message is refused with 400 but still counts. After 200, 400 and 200, the fourth
    // request is the one limited.
    QCOMPARE(send("POST", u"/functions/v1/feedback"_s, R"({"kind":"bug","message":" "})"_ba, headers).status, 400);
    QCOMPARE(send("POST", u"/functions/v1/feedback"_s, feedback, headers).status, 200);
    const HttpResponse limitedAnswer = send("POST", u"/functions/v1/feedback"_s, feedback, headers);
    QCOMPARE(limitedAnswer.status, 429);
    QCOMPARE(QJsonDocument::fromJson(limitedAnswer.body).object().value(u"error"_s).toString(),
             u"over_request_rate_limit"_s);
    // Only the two accepted feedback messages were stored.
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM feedback"_s)->toInt(), 2);

    // Refresh grants count apart from the rest, unknown tokens included.
    const auto refresh = [&] {
        return send("POST", u"/auth/v1/token?grant_type=refresh_token"_s, R"({"refresh_token":"inconnu"})"_ba, headers);
    };
    // Refresh grants have their own count too: three unknown tokens get 400, and the fourth is
    // limited even though no token is valid.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(refresh().status, 400);
    const HttpResponse refused = refresh();
    QCOMPARE(refused.status, 429);
    QCOMPARE(QJsonDocument::fromJson(refused.body).object().value(u"error_code"_s).toString(),
             u"over_request_rate_limit"_s);
}

VESKO_TEST_MAIN(tst_BackendServer)
#include "tst_BackendServer.moc"
