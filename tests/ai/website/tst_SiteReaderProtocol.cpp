// What the application and its website reader say to each other, and the French reasons a failed load ends with.
#include "support/TestMain.h"

#include "ai/website/SiteReaderProtocol.h"
#include "ai/website/reader/LoadFailureText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Registered so the error domain enum can be a QTest data column.
Q_DECLARE_METATYPE(QWebEngineLoadingInfo::ErrorDomain)

class tst_SiteReaderProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestSurvivesTheCommandLine();
    void malformedArguments_data();
    void malformedArguments();
    void messagesSurviveTheirLine();
    void loadFailuresReadAsFrench_data();
    void loadFailuresReadAsFrench();
};

void tst_SiteReaderProtocol::requestSurvivesTheCommandLine()
{
    SiteReaderRequest request;
    // Non-ASCII path, a space, a query and a fragment: all must come back unchanged by both routes
    // below.
    request.url = QUrl(u"https://atelier-nova.example/vélos?page=2&x=a b#haut"_s);
    request.captures = 3;
    request.timing.loadTimeout = 800ms;
    request.timing.deadline = 20s;
    // A zero settle time must come back as zero, not be treated as missing.
    request.timing.settle = 0ms;
    request.timing.scrollPause = 150ms;
    // On the command line of a helper started for one snapshot, and as the line a kept helper reads.
    const QByteArray line = siteReaderRequestLine(request);
    QVERIFY(line.endsWith('\n'));
    // Exactly one line break, the one at the end, so the request can be read as one line.
    QCOMPARE(line.count('\n'), 1);
    for (const std::optional<SiteReaderRequest> &read :
         {parseSiteReaderArguments(siteReaderArguments(request)), readSiteReaderRequestLine(line)}) {
        QVERIFY(read);
        QCOMPARE(read->url, request.url);
        QCOMPARE(read->captures, 3);
        QCOMPARE(read->timing.loadTimeout, 800ms);
        QCOMPARE(read->timing.deadline, 20s);
        QCOMPARE(read->timing.settle, 0ms);
        QCOMPARE(read->timing.scrollPause, 150ms);
    }
}

void tst_SiteReaderProtocol::malformedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no address") << QStringList{u"--captures"_s, u"3"_s};
    QTest::newRow("a value missing") << QStringList{u"--url"_s, u"https://a.example"_s, u"--captures"_s};
    QTest::newRow("not a number") << QStringList{u"--url"_s, u"https://a.example"_s, u"--settle-ms"_s, u"vite"_s};
    QTest::newRow("negative") << QStringList{u"--url"_s, u"https://a.example"_s, u"--deadline-ms"_s, u"-5"_s};
    // An option the reader doesn't know is refused rather than ignored.
    QTest::newRow("unknown option") << QStringList{u"--url"_s, u"https://a.example"_s, u"--no-sandbox"_s, u"1"_s};
}

void tst_SiteReaderProtocol::malformedArguments()
{
    QFETCH(QStringList, arguments);
    QVERIFY(!parseSiteReaderArguments(arguments));
    // The same arguments written as a compact JSON array, the form a request line takes, must be
    // refused too.
    const QByteArray line = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QVERIFY(!readSiteReaderRequestLine(line));
    // mid(1) drops the opening bracket, so the line isn't even valid JSON.
    QVERIFY(!readSiteReaderRequestLine(line.mid(1)));
}

void tst_SiteReaderProtocol::messagesSurviveTheirLine()
{
    WebsiteSnapshot full;
    full.url = QUrl(u"https://atelier-nova.example/accueil"_s);
    // A quote and a line break in a text must be escaped, or the message would no longer fit on
    // one line.
    full.title = u"Atelier Nova — vélos \"faits main\"\nà Lyon"_s;
    full.metaDescription = u"Des vélos 🚲"_s;
    full.themeColor = u"FF7A59"_s;
    full.colors = {u"0F0F14"_s, u"FFD166"_s};
    full.fonts = {u"Noto Serif"_s};
    full.headings = {u"Roulez libre"_s};
    // Binary bytes, including a zero, CR and LF, must come back intact; the empty screenshot stays
    // in the list as its own entry.
    full.screenshots = {QByteArray("\xff\xd8\x00\n\r\xff\xd9", 7), QByteArray()};
    full.iconURL = QUrl(u"https://atelier-nova.example/icon.png"_s);
    WebsiteSnapshot bare;
    // Only the address set: the absent optional fields must come back absent.
    bare.url = QUrl(u"http://127.0.0.1:8080/"_s);

    for (const WebsiteSnapshot &snapshot : {full, bare}) {
        const QByteArray line = siteReaderLine(snapshot);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1); // one message, one line, whatever the texts hold
        const std::optional<SiteReaderMessage> read = readSiteReaderLine(line);
        QVERIFY(read && std::holds_alternative<WebsiteSnapshot>(*read));
        // The whole snapshot must compare equal, not just the fields checked one by one.
        QCOMPARE(std::get<WebsiteSnapshot>(*read), snapshot);
    }

    const auto stage = readSiteReaderLine(siteReaderLine(WebsiteBrandAnalyzer::Stage::capturing));
    QVERIFY(stage && std::get<WebsiteBrandAnalyzer::Stage>(*stage) == WebsiteBrandAnalyzer::Stage::capturing);
    const auto renderer = readSiteReaderLine(siteReaderLine(SiteReaderRenderProcess{4242}));
    QVERIFY(renderer && std::get<SiteReaderRenderProcess>(*renderer).pid == 4242);
    // A failure carries a kind and a reason; here the reason is left empty.
    const auto failure = readSiteReaderLine(
        siteReaderLine(SiteReaderFailure{WebsiteAnalyzerError::Kind::invalidURL, {}}));
    QVERIFY(failure);
    // The message is the French text of the analyzer error for an invalid address, rebuilt on the
    // reading side.
    QCOMPARE(std::get<SiteReaderFailure>(*failure).error().message(), u"Cette adresse web n'est pas valide."_s);

    // What a library might print on the same output is no message.
    for (const QByteArray &noise : {QByteArray("[1213/052233.1:ERROR:gpu_init.cc] Passthrough is not supported"),
                                    QByteArray("{}"), QByteArray("{\"stage\":\"dreaming\"}"), QByteArray("[1, 2]")})
        QVERIFY2(!readSiteReaderLine(noise), noise.constData());
}

// Each row pairs a load error domain and code with the French reason that ends the failure
// message.
void tst_SiteReaderProtocol::loadFailuresReadAsFrench_data()
{
    QTest::addColumn<QWebEngineLoadingInfo::ErrorDomain>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown host") << QWebEngineLoadingInfo::ConnectionErrorDomain << -105
                                  << u"cette adresse ne mène à aucun site ; vérifie qu'elle est bien écrite"_s;
    QTest::newRow("offline") << QWebEngineLoadingInfo::ConnectionErrorDomain << -106
                             << u"cet ordinateur n'est pas connecté à Internet"_s;
    QTest::newRow("refused") << QWebEngineLoadingInfo::ConnectionErrorDomain << -102
                             << u"le serveur du site a refusé la connexion"_s;
    QTest::newRow("expired certificate") << QWebEngineLoadingInfo::CertificateErrorDomain << -201
                                         << u"le certificat de sécurité du site n'est pas valide"_s;
    // An HTTP status is shown in brackets inside the reason.
    QTest::newRow("HTTP status") << QWebEngineLoadingInfo::HttpStatusCodeDomain << 503
                                 << u"le serveur du site a répondu par une erreur (503)"_s;
    // A domain and code that no other row matches fall back to a general network sentence.
    QTest::newRow("anything else") << QWebEngineLoadingInfo::InternalErrorDomain << -3
                                   << u"une erreur réseau a empêché son chargement"_s;
}

void tst_SiteReaderProtocol::loadFailuresReadAsFrench()
{
    QFETCH(QWebEngineLoadingInfo::ErrorDomain, domain);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QCOMPARE(loadFailureText(domain, code), reason);
}

VESKO_TEST_MAIN(tst_SiteReaderProtocol)
#include "tst_SiteReaderProtocol.moc"
