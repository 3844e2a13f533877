// What the user reads for each social error, with the platforms' display names and the exact separators.
#include "model/social/SocialError.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

// Lets SocialError values be a column of the data table.
Q_DECLARE_METATYPE(vesko::SocialError)

class tst_SocialError : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messages_data();
    void messages();
};

void tst_SocialError::messages_data()
{
    QTest::addColumn<SocialError>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<SocialError::Kind>("kind");
    using K = SocialError::Kind;
    // The same kind gives the same sentence with the platform's display name put in, here X and
    // then LinkedIn.
    QTest::newRow("not connected, X") << SocialError::notConnected(SocialPlatform::x)
                                      << u"Aucun compte X n'est relié à ce projet."_s << K::notConnected;
    QTest::newRow("not connected, LinkedIn") << SocialError::notConnected(SocialPlatform::linkedin)
                                             << u"Aucun compte LinkedIn n'est relié à ce projet."_s << K::notConnected;
    QTest::newRow("soon, Threads") << SocialError::unsupportedPlatform(SocialPlatform::threads)
                                   << u"La publication sur Threads arrive bientôt."_s << K::unsupportedPlatform;
    QTest::newRow("soon, YouTube") << SocialError::unsupportedPlatform(SocialPlatform::youtube)
                                   << u"La publication sur YouTube arrive bientôt."_s << K::unsupportedPlatform;
    QTest::newRow("oauth") << SocialError::oauth(u"refusé"_s) << u"Connexion interrompue : refusé."_s << K::oauth;
    // An empty detail drops the " : detail" part, so the sentence ends right after publication.
    QTest::newRow("graph, empty") << SocialError::graph({}) << u"Le réseau a refusé la publication."_s << K::graph;
    // Percent signs and %1 in the detail come out as written, and a period is added after them.
    QTest::newRow("graph, percent signs") << SocialError::graph(u"100% %1 refusé"_s)
                                          << u"Le réseau a refusé la publication : 100% %1 refusé."_s << K::graph;
    QTest::newRow("upload") << SocialError::upload(u"HTTP 403"_s) << u"Envoi du média impossible : HTTP 403."_s
                            << K::upload;
    // A timeout message is shown exactly as given, with no lead or added period; an empty one
    // gives an empty QString.
    QTest::newRow("timeout, as raised") << SocialError::timeout(u"Instagram met trop de temps à traiter la vidéo."_s)
                                        << u"Instagram met trop de temps à traiter la vidéo."_s << K::timeout;
    QTest::newRow("timeout, empty") << SocialError::timeout({}) << QString() << K::timeout;
    QTest::newRow("not configured")
        << SocialError::notConfigured()
        << u"La connexion aux réseaux nécessite le serveur VeskoDesk et un compte connecté."_s << K::notConfigured;
    QTest::newRow("instagram needs media")
        << SocialError::instagramNeedsMedia() << u"Instagram exige une image ou une vidéo."_s << K::instagramNeedsMedia;
}

void tst_SocialError::messages()
{
    QFETCH(SocialError, error);
    QFETCH(QString, message);
    QFETCH(SocialError::Kind, kind);
    QCOMPARE(error.message(), message);
    QCOMPARE(error.kind(), kind);
    // what() must carry the same text, read back as UTF-8, so accented letters survive the
    // conversion.
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

VESKO_TEST_MAIN(tst_SocialError)
#include "tst_SocialError.moc"
