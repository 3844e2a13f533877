// The signals that end the application, when its main thread no longer runs the event loop that would read them (a
// paint that never returns): a child process installs the signals' handling, says what it would say on its way out,
// then blocks its main thread for good. Whatever is sent, the child must die of a signal within a bound, as that signal
// would have ended it, after writing what it had to say; one whose loop runs must not.
#include "app/QuitSignals.h"
#include "support/ChildEnd.h"
#include "support/TestMain.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vesko;
using vesko::test::ChildEnd;
using vesko::test::endOfChild;

namespace {

const QByteArray kLastWords = QByteArrayLiteral("Le serveur VeskoDesk n'a pas confirmé le retrait de « Lancement ».");

int signalNamed(const QString &name)
{
    return name == u"SIGTERM" ? SIGTERM : name == u"SIGHUP" ? SIGHUP : SIGINT;
}

// Standard error becomes a pipe filled to the brim whose reader never reads (kept open, so a write waits rather than
// fails), blocking as an inherited one is.
bool fillStandardError()
{
    int full[2];
    if (::pipe2(full, O_NONBLOCK) != 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(full[1], block.constData(), std::size_t(block.size())) > 0) {
    }
    if (errno != EAGAIN)
        return false;
    // Even a single byte no longer fits.
    while (::write(full[1], block.constData(), 1) > 0) {
    }
    return ::fcntl(full[1], F_SETFL, 0) == 0 && ::dup2(full[1], STDERR_FILENO) == STDERR_FILENO;
}

} // namespace

class tst_QuitSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blockedMainThreadStillDiesOfTheSignal_data();
    void blockedMainThreadStillDiesOfTheSignal();
    void signalReadByTheLoopIsLeftToIt();
};

void tst_QuitSignals::blockedMainThreadStillDiesOfTheSignal_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("unreadBoundSeconds");
    QTest::addColumn<QString>("diesOf");
    // Standard error is a pipe whose reader stopped reading, full already: the last words cannot be written, and
    // must not hold the end.
    QTest::addColumn<bool>("standardErrorFull");
    // Nothing more comes: the alarm ends it once the signal has stayed unread for the bound.
    QTest::newRow("SIGTERM, never read") << u"SIGTERM"_s << 1 << u"SIGTERM"_s << false;
    QTest::newRow("SIGHUP, never read") << u"SIGHUP"_s << 1 << u"SIGHUP"_s << false;
    QTest::newRow("SIGTERM, never read, standard error full") << u"SIGTERM"_s << 1 << u"SIGTERM"_s << true;
    // The same signal again, once the first was handled: at once, long before the alarm.
    QTest::newRow("SIGTERM twice") << u"SIGTERM, SIGTERM"_s << 600 << u"SIGTERM"_s << false;
    QTest::newRow("Ctrl+C twice") << u"SIGINT, SIGINT"_s << 600 << u"SIGINT"_s << false;
    QTest::newRow("Ctrl+C twice, standard error full") << u"SIGINT, SIGINT"_s << 600 << u"SIGINT"_s << true;
    // A session's end sends both at once: one request, which only the alarm ends, as the one handled first would have
    // (the system hands the lower-numbered SIGHUP first when both wait).
    QTest::newRow("SIGTERM and SIGHUP together") << u"SIGTERM SIGHUP"_s << 3 << u"SIGTERM SIGHUP"_s << false;
}

void tst_QuitSignals::blockedMainThreadStillDiesOfTheSignal()
{
    QFETCH(QString, sent);
    QFETCH(int, unreadBoundSeconds);
    QFETCH(QString, diesOf);
    QFETCH(bool, standardErrorFull);
    int handled = 0;
    const ChildEnd end = endOfChild(
        [&](const std::function<void()> &ready) {
            // As started from a terminal: a background job's parent may have left SIGINT ignored.
            for (int signal : {SIGTERM, SIGHUP, SIGINT})
                std::signal(signal, SIG_DFL);
            if (standardErrorFull && !fillStandardError())
                _exit(90);
            QuitSignals signals([&handled](int) { ++handled; }, std::chrono::seconds(unreadBoundSeconds));
            QuitSignals::setLastWords(kLastWords);
            ready();
            // As a paint waiting for a thread that was never made: a wait that signals only interrupt and restart.
            QSemaphore never;
            never.acquire();
        },
        [&sent](pid_t child) {
            for (const QString &handledFirst : sent.split(u", "_s)) {
                for (const QString &name : handledFirst.split(u' '))
                    ::kill(child, signalNamed(name));
                QVERIFY(vesko::test::waitUntilSignalsHandled(child));
            }
        },
        std::chrono::seconds(120));

    QVERIFY(end.ready);
    QVERIFY2(end.ended, "the child was still running");
    const QStringList mayDieOf = diesOf.split(u' ');
    QVERIFY2(std::any_of(mayDieOf.cbegin(), mayDieOf.cend(),
                         [&end](const QString &name) { return end.signal == signalNamed(name); }),
             qPrintable(QString::number(end.signal)));
    // Together, they are one request that only the alarm ends: never at once.
    if (sent.contains(u' ') && !sent.contains(u','))
        QVERIFY2(end.actToEndMs >= 2000, qPrintable(QString::number(end.actToEndMs)));
    // Said on its way out (a bound of ten minutes is never reached here: the repeated signal ended those).
    if (!standardErrorFull)
        QVERIFY2(end.standardError.contains(kLastWords), end.standardError.constData());
}

// A signal the loop reads is the loop's to handle: the alarm it set ends nothing, and no last words are written.
void tst_QuitSignals::signalReadByTheLoopIsLeftToIt()
{
    const ChildEnd end = endOfChild(
        [](const std::function<void()> &ready) {
            int handled = 0;
            QEventLoop loop;
            QuitSignals signals(
                [&](int signal) {
                    handled = signal;
                    // Still running well after the alarm the signal set.
                    QTimer::singleShot(std::chrono::milliseconds(2500), &loop, [&loop] { loop.exit(); });
                },
                std::chrono::seconds(1));
            QuitSignals::setLastWords(kLastWords);
            QTimer::singleShot(0, &loop, ready);
            loop.exec();
            _exit(100 + handled);
        },
        [](pid_t child) { ::kill(child, SIGTERM); }, std::chrono::seconds(120));

    QVERIFY(end.ready);
    QVERIFY(end.ended);
    QCOMPARE(end.signal, 0);
    QCOMPARE(end.status, 100 + SIGTERM);
    QVERIFY2(!end.standardError.contains(kLastWords), end.standardError.constData());
}

VESKO_TEST_MAIN(tst_QuitSignals)
#include "tst_QuitSignals.moc"
