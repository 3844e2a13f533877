/*
 * Builds a fresh, self-contained environment for one test: settings backed by a temporary file, an
 * in-memory key store, a network manager with no proxy, and a fake server that takes the requests
 * the AI service would send to Claude. Members are constructed in declaration order and destroyed
 * in reverse. So settingsFile exists before settings is made from it, and ai is destroyed before
 * the settings, keys, network and server it was built on. Projects go into an in-memory context
 * with autosave off, so nothing is saved unless a test calls save. The static helpers produce
 * image bytes and a Claude reply body for the fake server.
 */
#pragma once
// What the composer and post detail sheet tests share: an in-memory store with two projects, settings and keys of
// their own, and an AI service pointed at a fake server.
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"

#include "ai/AIService.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPainter>

#include <memory>

namespace vesko::test {

struct ComposerFixture {
    ComposerFixture()
    {
        settings = std::make_unique<Settings>(settingsFile.settings());
        // Without this, a proxy set on the system could carry the requests meant for the local
        // fake server.
        network.setProxy(QNetworkProxy::NoProxy);
        ai = std::make_unique<AIService>(keys, *settings, network);
        // Only the Claude provider is pointed at the fake server.
        ai->setBaseURL(AIProviderKind::claude, server.baseUrl());
        context = ModelContext::openInMemory(veskoSchema());
        // With autosave off, inserts stay pending until a test saves or a component saves for it.
        context->setAutosaveEnabled(false);
        // The context keeps ownership. older and newer stay valid only while context lives, and
        // older is inserted first.
        older = context->insert(std::make_unique<Project>(QStringLiteral("Vélo Urbain"), QString(), QStringLiteral("🚲"),
                                                          QStringLiteral("FF7A59")));
        newer = context->insert(std::make_unique<Project>(QStringLiteral("Petal Court"), QString(), QStringLiteral("🌸"),
                                                          QStringLiteral("D94F8C")));
    }

    // Encodes a solid 60 × 40 image in a Qt format such as "png" or "jpeg". If the save fails, out
    // stays empty.
    static QByteArray imageBytes(const char *format, QColor color = QColor(40, 120, 220))
    {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(color);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return out;
    }

    // The shape of a Claude Messages reply: one text content block, with end_turn as the stop
    // reason.
    static QJsonObject claudeReply(const QString &text)
    {
        return QJsonObject{
            {QStringLiteral("content"),
             QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}}},
            {QStringLiteral("stop_reason"), QStringLiteral("end_turn")}};
    }

    TemporarySettings settingsFile;
    std::unique_ptr<Settings> settings;
    InMemorySecretStore keys;
    QNetworkAccessManager network;
    FakeServer server;
    std::unique_ptr<AIService> ai;
    std::unique_ptr<ModelContext> context;
    Project *older = nullptr;
    Project *newer = nullptr;
};

} // namespace vesko::test
