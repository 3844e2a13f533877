/*
 * Draws the assistant's screenshots into shots/<name>.png and prints each file's absolute path. It
 * seeds the store with four brand projects and, for the page pictures, sets up a fake Claude on a
 * local port that replies in the shape of a Claude messages answer. drawAssistantShot picks the
 * colour scheme from the "-dark" suffix. It then either lays out the input bars itself (editor,
 * dictation) or hands off to drawAssistantPageShot. In both cases it drives the widgets through
 * waitUntil until the state to be pictured is reached, then settles the motion and grabs the
 * widget. The exit status is 0 when the PNG was written and 1 otherwise.
 */
#include "app/AssistantShots.h"

#include "ai/AIService.h"
#include "app/ShotSecrets.h"
#include "app/ShotSettle.h"
#include "assistant/AssistantStore.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/store/ModelContext.h"
#include "ui/assistant/AssistantBubble.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantView.h"
#include "ui/assistant/AudioInput.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/DraftCard.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/assistant/QuestionsForm.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// Renders a 256×256 square filled with the brand colour, with the given letter in white centred on
// it, and encodes it as PNG bytes in memory so it can be stored as a brand kit's logo.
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
    // Colours are hex strings without the leading '#'. They are passed to Project and BrandKit as
    // they are, and the '#' is prepended only when a QColor is built for the logo.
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
        // Each project gets its own default brand kit derived from its colour; only the seeds with
        // `logo` set also get a drawn logo, so the chips show both kinds.
        auto *project = store.insert(std::make_unique<Project>(seed.name, seed.tagline, QString(), seed.color));
        auto *kit = store.insert(BrandKit::makeDefault(seed.color));
        project->setBrandKit(kit);
        if (seed.logo)
            kit->setLogoData(assistantShotLogo(QColor(u'#' + seed.color), seed.name.left(1)));
        entries.append(AssistantInputBar::entry(*project));
    }
    // Flushes the inserts before the entries are used, so fetches and views that follow see all
    // four projects.
    store.processPendingChanges();
    return entries;
}

// A microphone that hums, for the picture of a dictation in progress.
class ShotAudioInput : public AudioInput {
public:
    // Reports itself open and immediately pushes twelve identical buffers, so a level is already
    // there when the picture is taken; nothing arrives after start().
    bool start() override
    {
        m_open = true;
        // Each frame is one 16-bit little-endian sample, hence two bytes per frame.
        QByteArray samples(framesPerBuffer * 2, Qt::Uninitialized);
        for (int i = 0; i < framesPerBuffer; ++i)
            qToLittleEndian<qint16>(qint16(3000 * std::sin(i * 0.2)), samples.data() + i * 2);
        for (int i = 0; i < 12; ++i)
            deliverBuffer(samples, format());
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
        // Port 0 lets the system pick a free port; callers read it back through serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Replies on the first readyRead without parsing the request: the whole request
                // read so far is discarded, and a fixed 200 with a two-byte body is written before
                // the connection closes.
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

// Polls by processing events in 20 ms slices until `done` holds or `limitMs` has passed. It
// returns in both cases without saying which, so a shot taken after a timeout shows whatever state
// was reached.
void waitUntil(const std::function<bool()> &done, int limitMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool saveAssistantShot(QWidget &widget, const QString &name)
{
    // The folder is relative to the working directory, which is also what the printed absolute
    // path is resolved against.
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    // A picture shows where the motion ends: the field's height moves with a spring, and its end may start the
    // next move of the page around it.
    settleForShot(widget);
    if (!widget.grab().save(file))
        return false;
    // The path goes to standard output only after a successful save, so a listed file always
    // exists.
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return true;
}

// Wraps `payload`, serialised as indented JSON text, in a single text content block with
// stop_reason "end_turn". The client therefore has to parse the plan out of the text, as it would
// from a real reply.
QByteArray shotClaudeAnswer(const QJsonObject &payload)
{
    const QString text = QString::fromUtf8(QJsonDocument(payload).toJson());
    return QJsonDocument(QJsonObject{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
                                     {u"stop_reason"_s, u"end_turn"_s}})
        .toJson();
}

QJsonObject shotPlannedPost(const QString &project, int day, const QString &title, const QString &text)
{
    // Dates are relative to today, so the planned posts always fall on the days after the picture
    // is drawn.
    const QString date = QDate::currentDate().addDays(day).toString(Qt::ISODate);
    return QJsonObject{{u"projectName"_s, project},
                       {u"date"_s, date},
                       {u"time"_s, u"18:00"_s},
                       {u"title"_s, title},
                       {u"platforms"_s, QJsonArray{u"instagram"_s, u"facebook"_s}},
                       {u"variants"_s, QJsonArray{QJsonObject{{u"platform"_s, u"instagram"_s}, {u"text"_s, text}},
                                                  QJsonObject{{u"platform"_s, u"facebook"_s}, {u"text"_s, text}}}},
                       {u"hashtags"_s, QJsonArray{u"boulangerie"_s}}};
}

// A fake Claude: ideas for the empty state, a plan for a request; with `hold` it never answers a plan.
class ShotClaude : public QTcpServer {
public:
    ShotClaude(bool questions, bool hold)
        : m_questions(questions)
        , m_hold(hold)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }

private:
    // Accumulates bytes per socket until the headers end and the declared body has fully arrived.
    // For example, with the blank line found at index 100 and Content-Length 50, the request is
    // handled only once the buffer holds at least 154 bytes.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n')) {
            // Headers are matched case-insensitively; mid(15) skips the 15 characters of
            // "content-length:". A request without that header is handled with an empty body.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray body = buffer.mid(end + 4, length);
        // The buffer is dropped before answering, including on the held path, so the hash keeps no
        // entry for a finished request.
        m_buffers.remove(socket);
        QByteArray answer;
        // The request type is told apart only by whether the body mentions "ideas" in quotes;
        // anything else is treated as a planning request.
        if (body.contains("\"ideas\"")) {
            QJsonArray ideas;
            const QList<std::array<QString, 4>> seeds = {
                {u"Coulisses du fournil"_s, u"Montre la première fournée de 5 h du matin, en photos."_s, u"sparkles"_s,
                 u"Boulangerie Lumen"_s},
                {u"Offre de la semaine"_s, u"Annonce le café offert avec chaque viennoiserie jusqu'à dimanche."_s,
                 u"tag.fill"_s, u"Café Nomade"_s},
                {u"Conseil du jardinier"_s, u"Trois gestes pour préparer le jardin avant les gelées."_s, u"leaf.fill"_s,
                 u"Jardins du Rhône"_s},
                {u"Soirée jazz"_s, u"Présente le trio de vendredi soir et ouvre les réservations."_s, u"music.note"_s,
                 u"Jazz Club Opéra"_s}};
            for (const auto &seed : seeds)
                ideas.append(QJsonObject{{u"title"_s, seed[0]},
                                         {u"prompt"_s, seed[1]},
                                         {u"symbol"_s, seed[2]},
                                         {u"projectName"_s, seed[3]}});
            answer = shotClaudeAnswer(QJsonObject{{u"ideas"_s, ideas}});
        } else {
            // With `hold`, a planning request gets no reply and the socket stays open, so the
            // assistant stays on its current step for the "thinking" picture.
            if (m_hold)
                return;
            QJsonArray questions;
            // With questions, the plan carries three multiple-choice questions and no posts;
            // without them, it carries no questions and three posts on the next three days at
            // 18:00.
            if (m_questions) {
                questions = QJsonArray{
                    QJsonObject{{u"id"_s, u"ton"_s},
                                {u"question"_s, u"Quel ton pour ces publications ?"_s},
                                {u"options"_s, QJsonArray{u"Chaleureux"_s, u"Gourmand"_s, u"Informatif"_s}}},
                    QJsonObject{{u"id"_s, u"offre"_s},
                                {u"question"_s, u"Faut-il mettre en avant une offre ?"_s},
                                {u"options"_s, QJsonArray{u"Oui, -10 % sur les brioches"_s, u"Non"_s}}},
                    QJsonObject{{u"id"_s, u"photos"_s},
                                {u"question"_s, u"As-tu des photos à utiliser ?"_s},
                                {u"options"_s, QJsonArray{u"Oui"_s, u"Non, génère un visuel"_s}}}};
            }
            const QJsonObject plan{
                {u"message"_s, m_questions
                                   ? u"Avant d'écrire, trois petites questions pour viser juste."_s
                                   : u"Voici trois publications pour Boulangerie Lumen, à 18 h comme demandé."_s},
                {u"questions"_s, questions},
                {u"posts"_s, m_questions
                                 ? QJsonArray()
                                 : QJsonArray{shotPlannedPost(u"Boulangerie Lumen"_s, 1, u"La brioche du week-end"_s,
                                                              u"Dorée, filante, encore tiède : la brioche du "
                                                              u"samedi vous attend dès 7 h. 🧈"_s),
                                              shotPlannedPost(u"Boulangerie Lumen"_s, 2, u"Atelier levain"_s,
                                                              u"Samedi, apprenez à nourrir votre levain avec "
                                                              u"notre boulanger. Places limitées."_s),
                                              shotPlannedPost(u"Boulangerie Lumen"_s, 3, u"Merci les voisins"_s,
                                                              u"Un an déjà dans le quartier : merci pour vos "
                                                              u"sourires du matin !"_s)}}};
            answer = shotClaudeAnswer(plan);
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        // Closing right after the reply matches the "Connection: close" header, so each request
        // uses a fresh connection.
        socket->disconnectFromHost();
    }

    bool m_questions;
    bool m_hold;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

int drawAssistantPageShot(ModelContext &store, Settings &settings, QNetworkAccessManager &network, const QString &name)
{
    const QList<AssistantInputBar::Entry> entries = assistantShotProjects(store);
    const QList<Project *> projects = store.fetch<Project>();
    // Every project except Café Nomade gets a summary, so the page shows projects both with and
    // without one.
    for (Project *project : projects) {
        if (project->name() != u"Café Nomade"_s)
            project->setSummary(u"Une adresse de quartier qui soigne ses produits et ses clients."_s);
    }
    const bool questions = name.startsWith(u"assistant-questions");
    const bool thinking = name.startsWith(u"assistant-thinking");
    // The fake server must outlive the view, since the assistant talks to it until the grab; both
    // live on this stack frame.
    ShotClaude claude(questions, thinking);
    ShotSecrets keys;
    // The key is saved for every page picture except those whose name starts with
    // "assistant-no-ai", which are drawn with no key in the secret store.
    if (!name.startsWith(u"assistant-no-ai"))
        keys.save(u"sk-shot"_s, apiKeyAccount(AIProviderKind::claude));
    AIService ai(keys, settings, network);
    // Points the Claude provider at the fake server's port, so no request leaves this computer.
    ai.setBaseURL(AIProviderKind::claude, QUrl(u"http://127.0.0.1:%1"_s.arg(claude.serverPort())));
    settings.setValue(AIService::defaultProviderKey, rawValue(AIProviderKind::claude));
    AssistantEnvironment env = AssistantEnvironment::system();
    auto sleeps = std::make_shared<int>(0);
    // The counter is shared by every call. Because of the short-circuit it only moves for the
    // thinking picture: the first sleep returns at once, and from the second on each sleep waits
    // an hour, which freezes the step sequence for the grab.
    env.sleep = [sleeps, thinking](std::chrono::milliseconds) -> QCoro::Task<> {
        // The thinking picture stops on its third step.
        if (thinking && ++*sleeps >= 2)
            co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return;
    };
    AssistantStore assistant(settings, env);
    assistant.setSelectedKind(AIProviderKind::claude);
    for (Project *project : projects) {
        // Cached news for two of the four projects, so the page shows projects both with and
        // without news.
        if (project->name() == u"Boulangerie Lumen"_s || project->name() == u"Jardins du Rhône"_s)
            settings.setValue(assistant.newsCacheKey(*project),
                              u"**Salon de la boulangerie** à Lyon ce week-end — [programme](https://exemple.fr)"_s);
    }
    AssistantServices services{store, settings, assistant, ai};
    services.network = &network;
    // Timing {1, 1, 1} makes the bubble's reveal nearly instant, so the waits below end quickly.
    AssistantView view(services, {}, AssistantBubble::Timing{1, 1, 1});
    view.resize(1100, 900);
    view.show();
    // Every page picture starts once the empty state's ideas have arrived from the fake server.
    waitUntil([&] { return !assistant.isLoadingIdeas() && !assistant.ideas().isEmpty(); });

    if (name.startsWith(u"assistant-conversation")) {
        view.editor()->textView()->setPlainText(u"3 posts pour Boulangerie Lumen dès demain à 18h sur Instagram"_s);
        view.send();
        waitUntil([&] { return !assistant.isWorking() && !view.replies().isEmpty(); });
        AssistantBubble *bubble = view.replies().first();
        // Waits until every card of the first reply has been revealed. Only if there are exactly
        // three cards are they put into three different states (visual generated, kept,
        // scheduled), so one picture shows all three.
        waitUntil([&] { return bubble->revealedCards() == int(bubble->cards().size()); });
        const QList<DraftCard *> cards = bubble->cards();
        if (cards.size() == 3) {
            cards[0]->generateVisual();
            cards[1]->keep();
            cards[2]->schedule();
        }
    } else if (questions) {
        view.editor()->textView()->setPlainText(u"Des posts pour Boulangerie Lumen la semaine prochaine"_s);
        view.send();
        waitUntil([&] { return !assistant.isWorking() && !view.replies().isEmpty(); });
        AssistantBubble *bubble = view.replies().first();
        waitUntil([&] { return bubble->isTextDone(); });
        // Chooses an answer for the first question only once the reply's text is complete, since
        // the form belongs to that finished reply; the picture then shows a partly answered form.
        if (QuestionsForm *form = bubble->questionsForm())
            form->choose(0, u"Gourmand"_s);
    } else if (thinking) {
        view.editor()->textView()->setPlainText(u"Deux posts pour Jazz Club Opéra vendredi"_s);
        view.send();
        // Waits, up to the default limit, for the assistant to report the writing step; the held
        // server and the frozen sleep keep it there.
        waitUntil([&] { return assistant.currentStep() == AssistantStep::writing; });
    }
    return saveAssistantShot(view, name) ? 0 : 1;
}

} // namespace

QStringList assistantShotNames()
{
    QStringList names;
    // Seven base names, each followed by its "-dark" counterpart, give fourteen names in that
    // order.
    for (const QString &base :
         {u"assistant-editor"_s, u"assistant-dictation"_s, u"assistant-empty"_s, u"assistant-conversation"_s,
          u"assistant-questions"_s, u"assistant-thinking"_s, u"assistant-no-ai"_s})
        names << base << base + u"-dark"_s;
    return names;
}

int drawAssistantShot(ModelContext &store, Settings &settings, QNetworkAccessManager &network, const QString &name)
{
    // Any name ending in "-dark" is drawn dark; every other name is drawn light.
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    // Only names starting with "assistant-editor" or "assistant-dictation" are drawn as bare input
    // bars; every other name goes to the full page.
    if (!name.startsWith(u"assistant-editor") && !name.startsWith(u"assistant-dictation"))
        return drawAssistantPageShot(store, settings, network, name);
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
        settleForShot(page);
        // Tall enough for the suggestions, the field and every chip, once they have all come in.
        page.resize(720,
                    std::max(420, page.heightForWidth(720) > 0 ? page.heightForWidth(720) : page.sizeHint().height()));
        return saveAssistantShot(page, name) ? 0 : 1;
    }

    // The first bar's dictation talks to this local server, which accepts every request with an
    // empty JSON object; paired with the humming input, it is expected to reach the listening
    // state.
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
    // The grab waits until both bars have reached their states, up to sixty seconds: listening on
    // the first, denied on the second.
    waitUntil([&] {
        return first->dictation()->isListening() && second->dictation()->state() == DictationService::State::denied;
    });
    return saveAssistantShot(page, name) ? 0 : 1;
}

} // namespace vesko
