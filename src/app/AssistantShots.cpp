#include "app/AssistantShots.h"

#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AudioInput.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QByteArray assistantShotLogo(QColor background, const QString &letter)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(Theme::systemFont(150, QFont::Bold));
    painter.drawText(QRectF(0, 0, 256, 256), Qt::AlignCenter, letter);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QList<AssistantInputBar::Entry> assistantShotProjects(ModelContext &store)
{
    struct Seed {
        QString name, tagline, color;
        bool logo;
    };
    const QList<Seed> seeds = {{u"Boulangerie Lumen"_s, u"Pains au levain et viennoiseries"_s, u"E0872B"_s, true},
                               {u"Café Nomade"_s, u"Torréfaction artisanale"_s, u"7A4E2D"_s, false},
                               {u"Jardins du Rhône"_s, u"Paysagistes à Lyon"_s, u"1A7F45"_s, true},
                               {u"Jazz Club Opéra"_s, u"Concerts tous les soirs"_s, u"5B5CF6"_s, false}};
    QList<AssistantInputBar::Entry> entries;
    for (const Seed &seed : seeds) {
        auto *project = store.insert(std::make_unique<Project>(seed.name, seed.tagline, QString(), seed.color));
        auto *kit = store.insert(BrandKit::makeDefault(seed.color));
        project->setBrandKit(kit);
        if (seed.logo)
            kit->setLogoData(assistantShotLogo(QColor(u'#' + seed.color), seed.name.left(1)));
        entries.append(AssistantInputBar::entry(*project));
    }
    store.processPendingChanges();
    return entries;
}

// A microphone that hums, for the picture of a dictation in progress.
class ShotAudioInput : public AudioInput {
public:
    bool start() override
    {
        m_open = true;
        QByteArray samples(framesPerBuffer * 2, Qt::Uninitialized);
        for (int i = 0; i < framesPerBuffer; ++i)
            qToLittleEndian<qint16>(qint16(3000 * std::sin(i * 0.2)), samples.data() + i * 2);
        for (int i = 0; i < 12; ++i)
            Q_EMIT bufferReady(samples, format());
        return true;
    }
    void stop() override { m_open = false; }
    bool isOpen() const override { return m_open; }

private:
    bool m_open = false;
};

// Answers every request with an empty JSON object: a transcription server that is up.
class ShotServer : public QTcpServer {
public:
    ShotServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool saveAssistantShot(QWidget &widget, const QString &name)
{
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    QApplication::processEvents();
    if (!widget.grab().save(file))
        return false;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return true;
}

} // namespace

QStringList assistantShotNames()
{
    return {u"assistant-editor"_s, u"assistant-editor-dark"_s, u"assistant-dictation"_s, u"assistant-dictation-dark"_s};
}

int drawAssistantShot(ModelContext &store, QNetworkAccessManager &network, const QString &name)
{
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    const QList<AssistantInputBar::Entry> projects = assistantShotProjects(store);
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, themeColor(ColorToken::canvas));
    page.setPalette(palette);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    if (name.startsWith(u"assistant-editor")) {
        auto *controller = new PromptEditorController(&page);
        auto *bar = new AssistantInputBar(
            controller, [] {},
            std::make_unique<DictationService>(TranscriptionClient(TranscriptionClient::defaultBaseURL(),
                                                                   TranscriptionClient::defaultModel(), &network)),
            &page);
        bar->setProjects(projects);
        layout->addStretch(1);
        layout->addWidget(bar);
        page.resize(720, 420);
        page.show();
        bar->field()->setPlainText(
            u"18h : 3 posts pour Boulangerie Lumen et Café Nomade demain sur Instagram, puis "
            u"un rappel sur LinkedIn la semaine prochaine avec les nouveautés de la saison @ja"_s);
        QApplication::processEvents();
        return saveAssistantShot(page, name) ? 0 : 1;
    }

    ShotServer server;
    const QUrl up(u"http://127.0.0.1:%1/v1"_s.arg(server.serverPort()));
    auto *listening = new PromptEditorController(&page);
    auto *first = new AssistantInputBar(
        listening, [] {},
        std::make_unique<DictationService>(
            TranscriptionClient(up, TranscriptionClient::defaultModel(), &network),
            [] { return std::make_unique<ShotAudioInput>(); }, std::function<qint64()>(), 0),
        &page);
    first->setProjects(projects);
    auto *refusedController = new PromptEditorController(&page);
    auto *second = new AssistantInputBar(
        refusedController, [] {},
        std::make_unique<DictationService>(
            TranscriptionClient(QUrl(u"http://127.0.0.1:9/v1"_s), TranscriptionClient::defaultModel(), &network)),
        &page);
    second->setProjects(projects);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch(1);
    page.resize(720, 420);
    page.show();
    first->field()->setPlainText(u"Deux posts pour Jardins du Rhône"_s);
    first->toggleDictation();
    second->toggleDictation();
    waitUntil([&] {
        return first->dictation()->isListening() && second->dictation()->state() == DictationService::State::denied;
    });
    return saveAssistantShot(page, name) ? 0 : 1;
}

} // namespace vesko
