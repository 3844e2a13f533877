#pragma once
// What the assistant store's tests against a fake AI provider hold: temporary settings, an in-memory key store, a
// fake server every AI provider sends to, an in-memory model store and the clock at Thursday 10 December 2026, 17:20
// in Paris. A test inherits it beside QObject, calls openServices() in init() and builds m_store itself (its
// environment differs), then closeServices() in cleanup().
#include "AssistantFixture.h"

#include "assistant/AssistantStore.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace vesko::test {

// A provider's answer as the Claude messages API gives it: one text block, turn ended.
inline FakeResponse claudeTextReply(const QString &text)
{
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}}},
        {QStringLiteral("stop_reason"), QStringLiteral("end_turn")}});
}

// The text of the first message a Claude request sends: the user's turn.
inline QString firstMessageText(const QJsonObject &body)
{
    return body.value(QStringLiteral("messages"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

inline QString firstMessageText(const FakeRequest &request)
{
    return firstMessageText(QJsonDocument::fromJson(request.body).object());
}

class AssistantServices {
    template <typename... Owners>
    static void resetInTurn(Owners &...owners)
    {
        (owners.reset(), ...);
    }

protected:
    std::unique_ptr<TemporarySettings> m_settingsFile;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<InMemorySecretStore> m_keys;
    std::unique_ptr<FakeServer> m_server;

    void openServices()
    {
        m_settingsFile = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_settingsFile->settings());
        m_keys = std::make_unique<InMemorySecretStore>();
        m_server = std::make_unique<FakeServer>();
        m_ai = makeAIService(*m_keys, *m_settings, m_server->baseUrl());
        m_context = ModelContext::openInMemory(veskoSchema());
        m_context->setAutosaveEnabled(false);
        *m_env.clock = paris(QStringLiteral("2026-12-10 17:20"));
    }

    void closeServices()
    {
        // Each before what it uses.
        resetInTurn(m_store, m_context, m_ai, m_server, m_keys, m_settings, m_settingsFile);
    }

    std::unique_ptr<AIService> m_ai;
    std::unique_ptr<ModelContext> m_context;
    std::unique_ptr<AssistantStore> m_store;
    TestEnvironment m_env;
};

} // namespace vesko::test
