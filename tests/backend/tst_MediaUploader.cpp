// Media upload against the fake backend: the choice of route, both routes end to end, and their failures.
#include "backend/DecodingError.h"
#include "backend/KeychainSessionStore.h"
#include "backend/MediaUploader.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/social/SocialError.h"
#include "support/FakeBackend.h"
#include "support/FaultProxy.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Path of the upload function, shared by the route checks and the fault rule; each upload starts
// with a POST here, on either route.
const QString kUploadPath = u"/functions/v1/media-upload"_s;

// Zero-filled bytes in which every 4096th byte holds its block index (as a char), so uploads of
// different sizes differ and a cut or shifted body would not match. For size 10000, bytes 0, 4096
// and 8192 hold 0, 1 and 2.
QByteArray bytes(qsizetype size)
{
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; i += 4096)
        data[i] = char(i / 4096);
    return data;
}

// Turns a task failure into text for QVERIFY2 messages, so a wrong failure shows what it was; a
// null pointer reads as "no error". Only failures derived from std::exception are caught here.
QString describe(std::exception_ptr failure)
{
    if (!failure)
        return u"no error"_s;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

// Drives MediaUploader through a signed-in SupabaseClient against the fake backend, then checks
// the stored object and every request the upload sent.
class tst_MediaUploader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void routes_data();
    void routes();
    void invalidAnswers_data();
    void invalidAnswers();
    void storageRefusals_data();
    void storageRefusals();
    void needsASession();
    void refusesEmptyMedia_data();
    void refusesEmptyMedia();
    void uploadCutByTheServer_data();
    void uploadCutByTheServer();

private:
    // Uploads through the client that init signed in.
    StartedTask<QUrl> upload(const PublishableMedia &medium) { return upload(*m_client, medium); }
    // Runs one upload with a fresh MediaUploader over the given client and waits up to 60 s. The
    // task is returned whether or not it ended, and callers read its outcome from it. This
    // overload lets uploadCutByTheServer go through a client that points at the proxy.
    static StartedTask<QUrl> upload(SupabaseClient &client, const PublishableMedia &medium)
    {
        StartedTask<QUrl> task(MediaUploader(client).upload(medium));
        task.wait(60000);
        return task;
    }

    // Declared in dependency order; cleanup resets them in reverse, the client first, because it
    // holds the store and network manager by reference.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<InMemorySecretStore> m_keychain;
    std::unique_ptr<KeychainSessionStore> m_store;
    std::unique_ptr<SupabaseClient> m_client;
    // Id of the user added in init, used to build the storage path of the video in
    // uploadCutByTheServer.
    QString m_userId;
};

void tst_MediaUploader::init()
{
    m_backend = std::make_unique<FakeBackend>();
    m_network = std::make_unique<QNetworkAccessManager>();
    // Without NoProxy, a system proxy could take the requests meant for the local fake backend.
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_keychain = std::make_unique<InMemorySecretStore>();
    m_store = std::make_unique<KeychainSessionStore>(*m_keychain);
    m_client = std::make_unique<SupabaseClient>(
        SupabaseConfig{u"abcd"_s, QString::fromLatin1(FakeBackend::publishableKey)}, *m_store, *m_network,
        m_backend->baseUrl());
    // The account must exist in the fake backend before the client can sign in with it.
    m_userId = m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    StartedTask<SupabaseSession> signIn(m_client->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
    // Sign-in must end and succeed, or every upload below would fail for the wrong reason.
    QVERIFY(signIn.wait());
    QVERIFY(signIn.succeeded());
    // Drops the sign-in traffic, so the request lists the tests read hold only what the upload
    // sent; needsASession expects that list to stay empty.
    m_backend->server().clearRequests();
}

void tst_MediaUploader::cleanup()
{
    m_client.reset();
    m_store.reset();
    m_keychain.reset();
    m_network.reset();
    m_backend.reset();
}

// The rows put the route limit between 8,000,000 and 8,000,001 bytes for images. A video of only
// 3000 bytes still takes the signed route, so the kind of media also decides the route, not only
// the size.
void tst_MediaUploader::routes_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("direct");

    QTest::newRow("image of exactly 8,000,000 bytes") << qsizetype(8'000'000) << u"image/png"_s << false << true;
    QTest::newRow("one byte more") << qsizetype(8'000'001) << u"image/png"_s << false << false;
    QTest::newRow("small image") << qsizetype(1200) << u"image/jpeg"_s << false << true;
    QTest::newRow("small video") << qsizetype(3000) << u"video/mp4"_s << true << false;
}

void tst_MediaUploader::routes()
{
    QFETCH(qsizetype, size);
    QFETCH(QString, mimeType);
    QFETCH(bool, video);
    QFETCH(bool, direct);
    // The bytes come from bytes() so the stored object can be compared byte for byte.
    const PublishableMedia medium{bytes(size), mimeType, video ? MediaKind::video : MediaKind::image};

    const StartedTask<QUrl> task = upload(medium);
    QVERIFY(task.succeeded());
    // The object's path is the part of the returned URL after "/media/". It is checked against the
    // expected public form, then used to look up what storage holds.
    const QString path = task.value().path().section(u"/media/"_s, 1);
    QCOMPARE(task.value().toString(), m_backend->baseUrl().toString() + u"/storage/v1/object/public/media/"_s + path);
    QVERIFY(m_backend->storedObject(path) == medium.data);

    // Either route starts with exactly one POST to the upload function, carrying the bearer token
    // and the apikey.
    const QList<FakeRequest> calls = m_backend->requestsTo("POST", kUploadPath);
    QCOMPARE(calls.size(), 1);
    const FakeRequest &call = calls.constFirst();
    QVERIFY(call.header("Authorization").startsWith("Bearer "));
    QCOMPARE(call.header("apikey"), FakeBackend::publishableKey);
    // Empty on the direct route; on the signed route it holds the single PUT that sent the bytes.
    const QList<FakeRequest> puts = m_backend->requestsTo("PUT", u"/storage/v1/object/upload/sign/media/"_s + path);
    // On the direct route the POST itself carries the raw bytes under the media's own content
    // type, and storage receives no PUT.
    if (direct) {
        QCOMPARE(call.header("Content-Type"), mimeType.toUtf8());
        QVERIFY(call.body == medium.data);
        QVERIFY(puts.isEmpty());
    } else {
        // On the signed route the POST only asks for an address, with a JSON body that names the
        // content type; the bytes then go in one PUT that has the apikey but no bearer token.
        QCOMPARE(call.header("Content-Type"), "application/json"_ba);
        QCOMPARE(call.body, R"({"contentType":")"_ba + mimeType.toUtf8() + R"("})"_ba);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.constFirst().header("Content-Type"), mimeType.toUtf8());
        QCOMPARE(puts.constFirst().header("apikey"), FakeBackend::publishableKey);
        QVERIFY(!puts.constFirst().hasHeader("Authorization"));
    }
}

void tst_MediaUploader::invalidAnswers_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<FakeResponse>("answer");
    // An empty expected text means the answer cannot be decoded at all, so a DecodingError is
    // expected instead of a SocialError.
    QTest::addColumn<QString>("uploadText"); // empty: a decoding failure

    // A valid absolute https address. Rows that use it leave only the other field at fault.
    const QString good = u"https://abcd.supabase.co/storage/v1/object/public/media/a.jpg"_s;
    QTest::newRow("direct, public address invalid")
        << false << FakeResponse::json(QJsonObject{{u"path"_s, u"a.jpg"_s}, {u"publicUrl"_s, u"not an address"_s}})
        << u"URL invalide"_s;
    // A relative address is refused like text that is no address at all.
    QTest::newRow("direct, public address relative")
        << false << FakeResponse::json(QJsonObject{{u"path"_s, u"a.jpg"_s}, {u"publicUrl"_s, u"media/a.jpg"_s}})
        << u"URL invalide"_s;
    // On the signed route an empty public address is reported with the same text as a bad signed
    // address.
    QTest::newRow("signed, public address invalid")
        << true
        << FakeResponse::json(QJsonObject{{u"path"_s, u"a.mp4"_s},
                                          {u"publicUrl"_s, u""_s},
                                          {u"signedUrl"_s, u"https://abcd.supabase.co/storage/x"_s}})
        << u"URL signée invalide"_s;
    QTest::newRow("signed, signed address invalid")
        << true
        << FakeResponse::json(QJsonObject{{u"path"_s, u"a.mp4"_s}, {u"publicUrl"_s, good}, {u"signedUrl"_s, u"::"_s}})
        << u"URL signée invalide"_s;
    // The signed address is refused over plain http to another host and, in the next row, even on
    // the backend's own host at another port.
    QTest::newRow("signed, plain http elsewhere")
        << true
        << FakeResponse::json(QJsonObject{{u"path"_s, u"a.mp4"_s},
                                          {u"publicUrl"_s, good},
                                          {u"signedUrl"_s, u"http://storage.example/storage/v1/object/x"_s}})
        << u"URL signée invalide"_s;
    QTest::newRow("signed, plain http on another port of the backend's host")
        << true
        << FakeResponse::json(QJsonObject{{u"path"_s, u"a.mp4"_s},
                                          {u"publicUrl"_s, good},
                                          {u"signedUrl"_s, u"http://127.0.0.1:1/storage/v1/object/x"_s}})
        << u"URL signée invalide"_s;
    // A missing path, a number where the address should be and a body that is not JSON all fail to
    // decode.
    QTest::newRow("signed, no path") << true
                                     << FakeResponse::json(QJsonObject{{u"publicUrl"_s, good}, {u"signedUrl"_s, good}})
                                     << QString();
    QTest::newRow("direct, address not text")
        << false << FakeResponse::json(QJsonObject{{u"path"_s, u"a.jpg"_s}, {u"publicUrl"_s, 5}}) << QString();
    QTest::newRow("direct, not JSON") << false << FakeResponse::text("stored!") << QString();
}

void tst_MediaUploader::invalidAnswers()
{
    QFETCH(bool, video);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, uploadText);
    // Only the upload function's answer is replaced; the rest of the fake backend answers as
    // usual.
    m_backend->server().route("POST", kUploadPath).queue(answer);
    // Storage would accept any PUT, so an upload that went on after a bad answer would not fail by
    // itself; the request count below catches it instead.
    m_backend->server().routePrefix("PUT", u"/storage/"_s).reply(FakeResponse::withStatus(200));
    const PublishableMedia medium{bytes(100), video ? u"video/mp4"_s : u"image/jpeg"_s,
                                  video ? MediaKind::video : MediaKind::image};

    const StartedTask<QUrl> task = upload(medium);
    if (uploadText.isEmpty()) {
        QVERIFY(task.errorAs<DecodingError>());
    } else {
        const std::optional<SocialError> error = task.errorAs<SocialError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SocialError::Kind::upload);
        QCOMPARE(error->detail(), uploadText);
        // The message is the fixed prefix, the detail and a full stop, for example "Envoi du média
        // impossible : URL invalide.".
        QCOMPARE(error->message(), u"Envoi du média impossible : "_s + uploadText + u'.');
    }
    // Nothing reaches storage after an unusable answer.
    QCOMPARE(m_backend->server().requests().size(), 1);
}

void tst_MediaUploader::storageRefusals_data()
{
    QTest::addColumn<FakeResponse>("answer");
    // The detail is "HTTP", the status and the body as served, cut at 200 bytes.
    QTest::addColumn<QString>("detail");

    QTest::newRow("short text") << FakeResponse::text("Forbidden", 403) << u"HTTP 403 Forbidden"_s;
    // The body is 199 'x' followed by the two bytes of é. Cutting at 200 bytes keeps 199 'x' and
    // the first byte of é, which decodes as one replacement character.
    QTest::newRow("cut at 200 bytes") << FakeResponse::text(QByteArray(199, 'x') + "\xC3\xA9 and more", 413)
                                      << QString(u"HTTP 413 "_s + QString(199, u'x')
                                                 + QChar(QChar::ReplacementCharacter));
    // QJsonObject keeps its keys sorted, so the served body, and with it the detail, lists "error"
    // before "statusCode".
    QTest::newRow("storage JSON error") << FakeResponse::json(
        QJsonObject{{u"statusCode"_s, u"400"_s}, {u"error"_s, u"InvalidSignature"_s}}, 400)
                                        << uR"(HTTP 400 {"error":"InvalidSignature","statusCode":"400"})"_s;
}

void tst_MediaUploader::storageRefusals()
{
    QFETCH(FakeResponse, answer);
    QFETCH(QString, detail);
    // Only the PUT to the signed address is refused; the upload function still answers with a
    // usable address from the fake backend.
    m_backend->server().routePrefix("PUT", u"/storage/v1/object/upload/sign/media/"_s).queue(answer);
    // A video, so the upload takes the signed route and reaches the refused PUT.
    const StartedTask<QUrl> task = upload(PublishableMedia{bytes(500), u"video/mp4"_s, MediaKind::video});
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY2(error, qPrintable(describe(task.error())));
    QCOMPARE(error->detail(), detail);
}

void tst_MediaUploader::needsASession()
{
    // Signing out sends a logout request, so the list is cleared again after it.
    StartedTask<> signOut(m_client->signOut());
    QVERIFY(signOut.wait());
    m_backend->server().clearRequests();
    const StartedTask<QUrl> task = upload(PublishableMedia{bytes(10), u"image/png"_s, MediaKind::image});
    // The upload fails for want of a session before anything is sent, which the empty request list
    // then confirms.
    QCOMPARE(task.errorAs<SupabaseError>()->kind(), SupabaseError::Kind::notSignedIn);
    QVERIFY(m_backend->server().requests().isEmpty());
}

void tst_MediaUploader::refusesEmptyMedia_data()
{
    QTest::addColumn<bool>("video");
    QTest::newRow("image, direct route") << false;
    QTest::newRow("video, signed route") << true;
}

void tst_MediaUploader::refusesEmptyMedia()
{
    // Bytes that could not be read from the store (damaged, or gone with a deleted medium) read as empty: an
    // empty file is never sent, and nothing reaches the backend.
    QFETCH(bool, video);
    // Both routes are tried with no bytes at all.
    const StartedTask<QUrl> task = upload(PublishableMedia{QByteArray(), video ? u"video/mp4"_s : u"image/png"_s,
                                                           video ? MediaKind::video : MediaKind::image});
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY2(error, qPrintable(describe(task.error())));
    QCOMPARE(error->kind(), SocialError::Kind::upload);
    QCOMPARE(error->message(), u"Envoi du média impossible : le fichier du média est vide."_s);
    QVERIFY(m_backend->server().requests().isEmpty());
}

void tst_MediaUploader::uploadCutByTheServer_data()
{
    QTest::addColumn<bool>("video");
    QTest::newRow("image, direct route") << false;
    QTest::newRow("video, signed route") << true;
}

void tst_MediaUploader::uploadCutByTheServer()
{
    // The server closes the connection of a body that comes in too slowly, without an answer: the user is told so in
    // French, not shown a status that never came.
    QFETCH(bool, video);
    // The proxy stands between the client and the fake backend and can cut a request body part way
    // through.
    FaultProxy proxy(m_backend->baseUrl());
    const QUrl base = proxy.through(m_backend->baseUrl());
    // A second client that reaches the backend through the proxy and shares init's store and
    // network manager. It must sign in again before it can upload.
    SupabaseClient client(SupabaseConfig{u"abcd"_s, QString::fromLatin1(FakeBackend::publishableKey)}, *m_store,
                          *m_network, base);
    StartedTask<SupabaseSession> signIn(client.signIn(u"lea@example.fr"_s, u"secret-pass"_s));
    QVERIFY(signIn.wait());
    QVERIFY(signIn.succeeded());
    FaultProxy::Rule cut;
    cut.fault = FaultProxy::Fault::cutRequest;
    cut.cutAfterBytes = 4096;
    // Up to ten cuts, so a resent request is cut as well and the upload cannot get through on a
    // later attempt.
    cut.times = 10; // every repeat the transport may make
    // For a video, the upload function's answer points the signed address through the proxy;
    // otherwise the PUT would go straight to the backend and escape the cut rule.
    if (video) {
        const QString path = m_userId + u"/clip.mp4"_s;
        m_backend->server()
            .route("POST", kUploadPath)
            .queue(FakeResponse::json(
                QJsonObject{{u"path"_s, path},
                            {u"publicUrl"_s, base.toString() + u"/storage/v1/object/public/media/"_s + path},
                            {u"signedUrl"_s,
                             base.toString() + u"/storage/v1/object/upload/sign/media/"_s + path + u"?token=t"_s}}));
        // The rule cuts the PUT of the video, or, for an image, the direct POST that carries the
        // bytes.
        cut.method = "PUT";
        cut.pathEnding = u"/clip.mp4"_s;
    } else {
        cut.method = "POST";
        cut.pathEnding = kUploadPath;
    }
    proxy.addRule(cut);

    // At 200,000 bytes, the body is far longer than the 4096 bytes after which the proxy cuts it.
    const StartedTask<QUrl> task = upload(client,
                                          PublishableMedia{bytes(200'000), video ? u"video/mp4"_s : u"image/jpeg"_s,
                                                           video ? MediaKind::video : MediaKind::image});
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY2(error, qPrintable(describe(task.error())));
    QCOMPARE(error->kind(), SocialError::Kind::upload);
    QCOMPARE(error->message(), u"Envoi du média impossible : la connexion est trop lente, le serveur a interrompu "
                               u"l'envoi ; la prochaine synchronisation réessaiera."_s);
    // Confirms that the failure came from the proxy's cut and not from some other error.
    QVERIFY(proxy.faultsApplied() >= 1);
}

VESKO_TEST_MAIN(tst_MediaUploader)
#include "tst_MediaUploader.moc"
