#pragma once
// CloudServerTest with the desktop's PublishScheduler over the same store and cloud service, reaching the server
// through the fault proxy. Publications sent from this computer go to a LinkedIn client that only records them.
#include "CloudServerTest.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"

namespace vesko::test {

class CloudSchedulerTest : public CloudServerTest {
protected:
    // init and cleanup of a test class.
    void setUpScheduler()
    {
        setUp(true);
        m_localCalls.clear();
        SocialPublisher::Clients clients;
        clients.keychain = m_keychain.get();
        clients.linkedIn = [this](QString, QString, QString text, QList<PublishableMedia>) -> QCoro::Task<QString> {
            m_localCalls.append(text);
            co_return u"urn:li:share:%1"_s.arg(m_localCalls.size());
        };
        m_publisher = std::make_unique<SocialPublisher>(std::move(clients));
        m_scheduler = std::make_unique<PublishScheduler>(*m_publisher, *m_settings);
        m_scheduler->setContext(m_context.get());
        m_scheduler->setCloud(m_cloud.get());
        m_scheduler->setBackendSource([this] { return m_services.supabase.get(); });
    }
    void tearDownScheduler()
    {
        m_scheduler.reset();
        m_publisher.reset();
        tearDown();
    }

    QStringList m_localCalls; // LinkedIn publications sent from this computer
    std::unique_ptr<SocialPublisher> m_publisher;
    std::unique_ptr<PublishScheduler> m_scheduler;
};

} // namespace vesko::test
