#pragma once
// The base of a test object whose every test function talks to a fresh FakeServer through a network manager that
// reaches it directly (no proxy): init() builds both, cleanup() drops them. A test that needs more declares its own
// init() and cleanup() and calls these from them.
#include "support/FakeServer.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <memory>

namespace vesko::test {

class FakeServerTest : public QObject {
    Q_OBJECT
protected Q_SLOTS:
    void init();
    void cleanup();

protected:
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace vesko::test
