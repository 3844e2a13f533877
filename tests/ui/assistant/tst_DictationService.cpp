// Dictation against a fake transcription server, an input fed by the test and a manual clock: the requests it
// sends, the transcripts it delivers, its stops, and that nothing arrives after a cancel or once it is gone.
#include "support/FakeServer.h"
#include "support/Golden.h"
#include "support/MultipartParts.h"
#include "support/TestMain.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AudioInput.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/theme/StatusBanner.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// Scripted input for the service: start succeeds only when built with opens, and each successful
// start bumps the test's counter through the pointer, which must outlive the input.
class TestAudioInput : public AudioInput {
public:
    explicit TestAudioInput(bool opens, int *opened)
        : m_opens(opens)
        , m_opened(opened)
    {
    }
    // A refused start leaves the counter untouched, so the refusal rows can assert that nothing
    // was ever opened.
    bool start() override
    {
        if (!m_opens)
            return false;
        ++*m_opened;
        m_open = true;
        return true;
    }
    void stop() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // Buffers of 1024 frames read in turn from the fixture recording (four buffers long), round and round.
    void feed(int buffers = 1)
    {
        const QByteArray pcm = fixturePcm();
        // Bytes per buffer: 1024 frames of 2 bytes each make 2048, the size the request test
        // expects for each fed buffer.
        const qsizetype size = AudioInput::framesPerBuffer * 2;
        for (int b = 0; b < buffers; ++b) {
            deliverBuffer(pcm.mid(m_next * size, size), AudioInput::format());
            // The fixture holds 8192 bytes after its header, so four slices; the fifth call reads
            // the first slice again.
            m_next = (m_next + 1) % int(pcm.size() / size);
        }
    }
    // Skips the 44-byte WAV header and keeps only the samples; wavMatchesTheFixture checks that
    // rebuilding a header from them gives back the whole file.
    static QByteArray fixturePcm() { return test::goldenBytes(u"dictation/chirp.wav"_s).mid(44); }

private:
    bool m_opens;
    int *m_opened;
    bool m_open = false;
    int m_next = 0;
};

// A JSON reply whose only field is text; the tests read that value back as the delivered
// transcript.
FakeResponse transcript(const QString &text)
{
    return FakeResponse::json(QJsonObject{{u"text"_s, text}});
}

} // namespace

// Each test gets a fresh fake server from init and drives time by hand: the service reads now as
// its clock and acts only when poll() is called, so every send and stop happens at a clock value
// the test picks.
class tst_DictationService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> server;
    QNetworkAccessManager network;
    // Milliseconds, as the note about 2.5 s after the last result in the first test shows.
    qint64 now = 0;
    int opened = 0;
    bool inputOpens = true;
    // The service owns the input it builds; the guarded pointer turns null once that input is
    // destroyed, which is what lets checks read !input || !input->isOpen().
    QPointer<TestAudioInput> input;
    QStringList delivered;

    // An empty base points the client at the fake server; the factory records each input it
    // builds, so the test always feeds the current one.
    std::unique_ptr<DictationService> makeService(QUrl base = {})
    {
        if (base.isEmpty())
            base = server->url(u"/v1"_s);
        return std::make_unique<DictationService>(
            TranscriptionClient(base, u"whisper-1"_s, &network),
            [this] {
                auto made = std::make_unique<TestAudioInput>(inputOpens, &opened);
                input = made.get();
                return made;
            },
            [this] { return now; }, 0);
    }

    // toggle leaves the service in requesting until the event loop delivers the reply to the
    // models request, hence the plain compare before the waited one.
    void startListening(DictationService &service)
    {
        service.toggle([this](const QString &text) { delivered.append(text); });
        QCOMPARE(service.state(), DictationService::State::requesting);
        QTRY_COMPARE(service.state(), DictationService::State::listening);
    }

    // Counts only transcription posts, so the models request made at each start is not included.
    int transcriptionRequests() const
    {
        int count = 0;
        for (const FakeRequest &request : server->requests())
            count += request.path == u"/v1/audio/transcriptions"_s ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    // The models route answers with an empty list, which is enough for a start to reach listening.
    void init()
    {
        server = std::make_unique<FakeServer>();
        server->route("GET"_ba, u"/v1/models"_s).reply(FakeResponse::json(QJsonObject{{u"data"_s, QJsonArray()}}));
        now = 0;
        opened = 0;
        inputOpens = true;
        delivered.clear();
    }
    void cleanup() { server.reset(); }

    // Replies come in order: demain twice, then demain soir. Clock trace: nothing is sent at 1000
    // ms, the first request goes out at 1500 ms and a second poll sends nothing more; at 3000 ms
    // the repeated demain is dropped; at 4000 ms the silence stop fires and a final request
    // returns demain soir.
    void resendsOneAtATimeAndDeliversOnlyNewText()
    {
        auto &route = server->route("POST"_ba, u"/v1/audio/transcriptions"_s);
        route.queue(transcript(u"demain"_s), 2).queue(transcript(u"demain soir"_s));
        auto service = makeService();
        startListening(*service);
        QCOMPARE(opened, 1);
        input->feed(3);
        now += 1000;
        service->poll();
        // One second of clock is not yet enough to send; the poll at 1.5 s is.
        QCOMPARE(transcriptionRequests(), 0);
        now += 500;
        service->poll();
        service->poll(); // one request at a time
        QVERIFY(service->hasRequestInFlight());
        QTRY_COMPARE(delivered, QStringList{u"demain"_s});
        QCOMPARE(transcriptionRequests(), 1);

        const FakeRequest request = server->requests().constLast();
        // The boundary is whatever follows the first equals sign of the Content-Type header.
        const QByteArray boundary = request.header("Content-Type").split('=').value(1);
        const auto parts = multipartParts(request.body, boundary);
        QVERIFY(parts);
        QCOMPARE(parts->size(), 4);
        QCOMPARE((*parts)[0].name, u"file"_s);
        QCOMPARE((*parts)[0].contentType, "audio/wav"_ba);
        QCOMPARE((*parts)[0].data.left(4), "RIFF"_ba);
        // 44 header bytes plus three fed buffers of 2048 bytes: the file carries everything heard
        // so far, not only the newest buffer.
        QCOMPARE((*parts)[0].data.size(), 44 + 3 * 2048);
        QCOMPARE((*parts)[0].data, DictationService::wavFile(TestAudioInput::fixturePcm().left(3 * 2048)));
        QCOMPARE((*parts)[1].name + u'=' + QString::fromUtf8((*parts)[1].data), u"model=whisper-1"_s);
        QCOMPARE((*parts)[2].name + u'=' + QString::fromUtf8((*parts)[2].data), u"language=fr"_s);
        QCOMPARE((*parts)[3].name + u'=' + QString::fromUtf8((*parts)[3].data), u"response_format=json"_s);

        // The same text again is no result and does not hold off the silence stop.
        now += 1500;
        service->poll();
        // Waits for the second reply, so the repeated text has been seen before the stop is
        // checked.
        QTRY_VERIFY(!service->hasRequestInFlight());
        QCOMPARE(delivered, QStringList{u"demain"_s});
        now += 1000; // 2.5 s after the last result
        service->poll();
        QCOMPARE(service->state(), DictationService::State::idle);
        // The stop may already have destroyed the input.
        QVERIFY(!input || !input->isOpen());
        QCOMPARE(service->level(), 0.0);
        // The final transcription of everything heard.
        QTRY_COMPARE(delivered, (QStringList{u"demain"_s, u"demain soir"_s}));
    }

    // Every reply differs, numbered by the request count, so the silence stop never fires and only
    // the length of the audio ends listening. Each step feeds 16 buffers of 1024 frames and moves
    // the clock one second; the loop ends as soon as the state leaves listening.
    void stopsAfterSixtySecondsOfAudio()
    {
        server->route("POST"_ba, u"/v1/audio/transcriptions"_s).handle([this](const FakeRequest &) {
            return transcript(u"bruit "_s + QString::number(transcriptionRequests()));
        });
        auto service = makeService();
        startListening(*service);
        for (int second = 0; second < 60; ++second) {
            input->feed(16);
            now += 1000;
            service->poll();
            QTRY_VERIFY(!service->hasRequestInFlight());
            if (service->state() != DictationService::State::listening)
                break;
        }
        QCOMPARE(service->state(), DictationService::State::idle);
        // The stop must come within about a minute of clock.
        QVERIFY(now <= 61000);
    }

    // A 500 reply is dropped: nothing is delivered and listening goes on.
    void aServerErrorIsNoText()
    {
        server->route("POST"_ba, u"/v1/audio/transcriptions"_s).reply(FakeResponse::withStatus(500));
        auto service = makeService();
        startListening(*service);
        input->feed();
        now += 1500;
        service->poll();
        QTRY_VERIFY(!service->hasRequestInFlight());
        QVERIFY(delivered.isEmpty());
        QCOMPARE(service->state(), DictationService::State::listening);
    }

    // hold() keeps each reply back until release(), so a request is in flight when the service is
    // first cancelled and later destroyed; neither late reply may reach delivered.
    void cancelAndDestructionDeliverNothing()
    {
        auto &route = server->route("POST"_ba, u"/v1/audio/transcriptions"_s);
        route.reply(transcript(u"tard"_s)).hold();
        auto service = makeService();
        startListening(*service);
        input->feed();
        now += 1500;
        service->poll();
        // One held request means the post reached the server before the cancel.
        QTRY_COMPARE(server->heldCount(), 1);
        // cancel takes effect at once: the state is idle before the held reply is released.
        service->cancel();
        QCOMPARE(service->state(), DictationService::State::idle);
        server->release();

        // The same service can start again after a cancel.
        startListening(*service);
        input->feed();
        now += 1500;
        service->poll();
        QTRY_COMPARE(server->heldCount(), 1);
        // Destroys the service, and the input it owns, while its request is still held.
        service.reset();
        server->release();
        // Gives the released reply time to arrive before checking that nothing was delivered.
        QTest::qWait(50);
        QVERIFY(delivered.isEmpty());
    }

    // The models request is held, so the service stays in requesting. A second toggle there
    // neither stops it nor sends another request; stop() then ends it, and the reply released
    // afterwards must not open an input.
    void toggleAndStopWhileRequesting()
    {
        server->route("GET"_ba, u"/v1/models"_s).hold();
        auto service = makeService();
        service->toggle([this](const QString &text) { delivered.append(text); });
        service->toggle([this](const QString &text) { delivered.append(text); });
        QTRY_COMPARE(server->heldCount(), 1);
        QCOMPARE(service->state(), DictationService::State::requesting);
        service->stop();
        QCOMPARE(service->state(), DictationService::State::idle);
        server->release();
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(opened, 0);
        QCOMPARE(service->state(), DictationService::State::idle);
    }

    // The fixture is a 44-byte header plus 4096 16-bit samples; comparing hex makes a mismatch
    // show which byte differs.
    void wavMatchesTheFixture()
    {
        const QByteArray fixture = test::goldenBytes(u"dictation/chirp.wav"_s);
        QCOMPARE(fixture.size(), 44 + 4096 * 2);
        QCOMPARE(DictationService::wavFile(fixture.mid(44)).toHex(), fixture.toHex());
    }

    // Three ways to end in denied: a base where nothing answers, a base other than the fake
    // server, and an input that refuses to start. An empty base falls back to the fake server, so
    // in that row only the input fails.
    void refusals_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("no server") << u"http://127.0.0.1:9/v1"_s << true << DictationService::unavailableText();
        QTest::newRow("another address") << u"http://192.0.2.1/v1"_s << true << DictationService::unavailableText();
        QTest::newRow("no input") << QString() << false << DictationService::noInputText();
    }
    void refusals()
    {
        QFETCH(QString, base);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        inputOpens = opens;
        auto service = makeService(QUrl(base));
        service->toggle([this](const QString &text) { delivered.append(text); });
        QTRY_COMPARE(service->state(), DictationService::State::denied);
        QCOMPARE(service->deniedMessage(), message);
        QCOMPARE(opened, 0);
        // For the other-address row the fake server must have received no request at all.
        if (base.contains(u"192.0.2.1"_s))
            QVERIFY(server->requests().isEmpty());
    }

    // The bar takes ownership of the service. Two queued replies come first, then a standing reply
    // for every later request.
    void barAppendsTranscriptsAndEndsOnSendOrEdit()
    {
        server->route("POST"_ba, u"/v1/audio/transcriptions"_s)
            .queue(transcript(u"demain"_s))
            .queue(transcript(u"demain soir"_s))
            .reply(transcript(u"après l'envoi"_s));
        PromptEditorController controller;
        int sent = 0;
        AssistantInputBar bar(
            &controller, [&sent] { ++sent; }, makeService());
        bar.resize(600, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.field()->setPlainText(u"Bonjour   "_s);
        QTest::mouseClick(bar.micButton(), Qt::LeftButton);
        // The field's trailing spaces collapse to one before transcripts are appended after it.
        QCOMPARE(bar.dictationBase(), u"Bonjour "_s);
        QTRY_VERIFY(bar.dictation()->isListening());
        input->feed();
        now += 1500;
        bar.dictation()->poll();
        QTRY_COMPARE(controller.text(), u"Bonjour demain"_s);
        now += 1500;
        bar.dictation()->poll();
        // The second transcript replaces the first after the base instead of being added to it.
        QTRY_COMPARE(controller.text(), u"Bonjour demain soir"_s);

        // Sending ends the dictation: the sentence sent never comes back.
        now += 1500;
        // Sends one more request, whose standing reply can only arrive after the send.
        bar.dictation()->poll();
        QTest::mouseClick(bar.sendButton(), Qt::LeftButton);
        QCOMPARE(sent, 1);
        QVERIFY(!bar.dictation()->isListening());
        bar.field()->setPlainText(QString());
        QTest::qWait(100);
        // That reply is not appended to the cleared field.
        QCOMPARE(controller.text(), QString());

        // A user edit while listening ends it without a final transcript.
        QTest::mouseClick(bar.micButton(), Qt::LeftButton);
        QTRY_VERIFY(bar.dictation()->isListening());
        input->feed();
        bar.field()->setFocus();
        QTest::keyClicks(bar.field(), u"moi"_s);
        // Typing ends the dictation at once, without waiting for the event loop.
        QCOMPARE(bar.dictation()->state(), DictationService::State::idle);
        QTest::qWait(100);
        QCOMPARE(controller.text(), u"moi"_s);
    }

    // A base where nothing answers puts the unavailable text in the banner.
    void barShowsTheRefusal()
    {
        PromptEditorController controller;
        AssistantInputBar bar(
            &controller, [] {}, makeService(QUrl(u"http://127.0.0.1:9/v1"_s)));
        bar.show();
        QTest::mouseClick(bar.micButton(), Qt::LeftButton);
        QTRY_VERIFY(bar.banner()->isVisible());
        QCOMPARE(bar.banner()->text(), DictationService::unavailableText());
    }
};

VESKO_GUI_TEST_MAIN(tst_DictationService)
#include "tst_DictationService.moc"
