/*
 * Builds a fresh server and direct network manager for each test function and destroys them
 * afterwards.
 */
#include "support/FakeServerTest.h"

#include <QNetworkProxy>
#include <QTest>

namespace vesko::test {

void FakeServerTest::init()
{
    m_server = std::make_unique<FakeServer>();
    // A server that could not listen fails the test here.
    QVERIFY(m_server->port() != 0);
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
}

void FakeServerTest::cleanup()
{
    m_network.reset();
    m_server.reset();
}

} // namespace vesko::test
