// The server's queue of waits on its own, its password checks ended one round at a time by the test: how turns and
// places are shared between networks, addresses and accounts, whatever names a stranger makes for itself (new
// accounts, the next address of its networks), and how a request's second turn keeps its place.
#include "server/WorkQueue.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QTest>

#include <functional>
#include <list>
#include <map>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

using Outcome = std::variant<WorkQueue::Turn, ServerResponse>;

WorkQueue::Client clientAt(const QString &address, const QString &account = {})
{
    return WorkQueue::Client{WorkQueue::networksOf(QHostAddress(address)), account, std::make_shared<RequestLife>()};
}

// Requests for password checks, each check taking one round: a request asks, and is told once answered (its checks
// done, true) or refused (false). Actions can be set for a later round.
class Rounds {
public:
    explicit Rounds(WorkQueue::Limits limits)
        : m_queue(limits)
    {
    }

    WorkQueue &queue() { return m_queue; }
    int now() const { return m_now; }
    int held() const { return m_queue.waiting(WorkQueue::Kind::password) + m_queue.running(WorkQueue::Kind::password); }

    // A request from `client` whose work takes `turns` checks in a row.
    void ask(WorkQueue::Client client, std::function<void(bool)> answered, int turns = 1)
    {
        ask(Request{std::move(client), turns, std::move(answered)}, {});
    }
    void at(int round, std::function<void()> action) { m_due.emplace(round, std::move(action)); }

    // The checks running end and the queue starts the next; then what is due this round. False when the queue's
    // answers did not all come (they come through the event loop).
    bool next()
    {
        ++m_now;
        for (Running &done : std::exchange(m_running, {})) {
            if (done.request.turns > 1) {
                --done.request.turns;
                ask(std::move(done.request), std::move(done.turn));
            } else {
                done.turn = {};
                done.request.answered(true);
            }
        }
        for (auto due = m_due.begin(); due != m_due.end() && due->first <= m_now; due = m_due.erase(due))
            due->second();
        return settle();
    }
    // Rounds until `done`, at most `rounds` of them.
    bool runUntil(const std::function<bool()> &done, int rounds)
    {
        if (!settle())
            return false;
        for (int i = 0; i < rounds && !done(); ++i) {
            if (!next())
                return false;
        }
        return done();
    }

private:
    struct Request {
        WorkQueue::Client client;
        int turns = 1;
        std::function<void(bool)> answered;
    };
    struct Running {
        Request request;
        WorkQueue::Turn turn;
    };

    // A request's next check keeps the place its previous one held.
    void ask(Request request, WorkQueue::Turn held)
    {
        WorkQueue::Client client = request.client;
        m_asked.emplace_back(start(m_queue.turn(std::move(client), WorkQueue::Kind::password, WorkQueue::WhenGone::drop,
                                                std::move(held))),
                             std::move(request));
    }
    // Handles the answers the queue gave, until every request not answered waits in the queue.
    bool settle()
    {
        const QDeadlineTimer deadline(60000);
        for (;;) {
            QCoreApplication::processEvents();
            std::vector<std::pair<Outcome, Request>> answered;
            for (auto each = m_asked.begin(); each != m_asked.end();) {
                if (!each->first.isDone()) {
                    ++each;
                    continue;
                }
                if (each->first.failed())
                    return false;
                answered.emplace_back(each->first.value(), std::move(each->second));
                each = m_asked.erase(each); // the task's copy of the turn with it
            }
            for (auto &[outcome, request] : answered) {
                if (auto *turn = std::get_if<WorkQueue::Turn>(&outcome))
                    m_running.push_back(Running{std::move(request), std::move(*turn)});
                else
                    request.answered(false);
            }
            if (answered.empty() && int(m_asked.size()) == m_queue.waiting(WorkQueue::Kind::password))
                return true;
            if (deadline.hasExpired())
                return false;
        }
    }

    WorkQueue m_queue;
    std::list<std::pair<StartedTask<Outcome>, Request>> m_asked; // waiting for the queue's answer
    std::vector<Running> m_running;
    std::multimap<int, std::function<void()>> m_due;
    int m_now = 0;
};

// A stranger's connections, each asking again as soon as answered, or `pause` rounds after a refusal, each request
// from the next of the stranger's names.
struct Stranger {
    Rounds &rounds;
    std::function<WorkQueue::Client(int)> nth;
    int pause = 0;
    int sent = 0;

    void connect(int connections)
    {
        for (int c = 0; c < connections; ++c)
            ask();
    }
    void ask()
    {
        rounds.ask(nth(sent++), [this](bool done) {
            if (done)
                ask();
            else
                rounds.at(rounds.now() + pause, [this] { ask(); });
        });
    }
};

// A user's tries, each answered within `wait` rounds or given up (its client leaves).
struct User {
    Rounds &rounds;
    std::function<WorkQueue::Client()> client;
    int turns = 1;
    int wait = 0;
    int answered = 0;
    int ended = 0;

    void tryAt(int round)
    {
        rounds.at(round, [this] {
            const auto over = std::make_shared<bool>(false);
            const WorkQueue::Client asking = client();
            rounds.ask(
                asking,
                [this, over](bool done) {
                    if (std::exchange(*over, true))
                        return;
                    answered += int(done);
                    ++ended;
                },
                turns);
            rounds.at(rounds.now() + wait, [this, over, life = asking.life] {
                if (std::exchange(*over, true))
                    return;
                ++ended;
                life->end();
            });
        });
    }
};

// The stranger's `i`-th address: in 10.20.1.0/24; over the /24s of 10.20.0.0/16 but 10.20.252.0/24 and above;
// or over the /56s of 2001:db8:42::/48 but 2001:db8:42:fc00::/56 and above. The next request is in the next network.
QString strangerAddress(const QString &pattern, int i)
{
    const int network = i % 250;
    const int host = i / 250 % 250 + 1;
    if (pattern == u"one /24")
        return u"10.20.1.%1"_s.arg(i % 250 + 1);
    if (pattern == u"every /24 of one /16")
        return u"10.20.%1.%2"_s.arg(network).arg(host);
    return u"2001:db8:42:%1::1"_s.arg((network << 8) | host, 0, 16);
}

// How far `a` ever got ahead of `b`, or `b` of `a`, in the order `served`, while both still had work.
int widestLead(const QStringList &served, const QString &a, const QString &b)
{
    const qsizetype ofA = served.count(a);
    const qsizetype ofB = served.count(b);
    int lead = 0;
    qsizetype seenA = 0;
    qsizetype seenB = 0;
    for (const QString &each : served) {
        if (seenA == ofA || seenB == ofB)
            break;
        seenA += each == a;
        seenB += each == b;
        lead = std::max(lead, int(std::abs(seenA - seenB)));
    }
    return lead;
}

} // namespace

class tst_WorkQueueShares : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void turnsAlternateBetweenNetworksWhateverNamesOneMakes();
    void aNetworkBackFromIdleStartsWhereTheOthersStand();
    void aSecondTurnKeepsTheRequestsPlace();
    void usersAreServedBesideAStrangersOwnNames_data();
    void usersAreServedBesideAStrangersOwnNames();
};

void tst_WorkQueueShares::turnsAlternateBetweenNetworksWhateverNamesOneMakes()
{
    // A stranger asks from the next address of its network and with the next of its own accounts each time, a user
    // from one address, signed in or not: their checks take turns.
    Rounds rounds(WorkQueue::Limits{8, 32});
    QStringList served;
    const auto as = [&served](const QString &who) {
        return [&served, who](bool done) { served << (done ? who : u"-"_s); };
    };
    for (int i = 0; i < 12; ++i) {
        rounds.ask(clientAt(u"10.20.1.%1"_s.arg(i + 1), u"stranger-%1"_s.arg(i)), as(u"stranger"_s));
        if (i < 8)
            rounds.ask(clientAt(u"192.0.2.10"_s, i % 2 ? u"lea"_s : QString()), as(u"user"_s));
    }
    QVERIFY(rounds.runUntil([&] { return rounds.held() == 0; }, 20));
    QCOMPARE(served.count(u"user"_s), 8);
    QVERIFY2(widestLead(served, u"stranger"_s, u"user"_s) <= 2, qPrintable(served.join(u' ')));
}

void tst_WorkQueueShares::aNetworkBackFromIdleStartsWhereTheOthersStand()
{
    // A user's network was served alone a moment ago; a stranger's network, new, then asks as much as the user:
    // their checks take turns, the newcomer gets no run of turns to catch up.
    Rounds rounds(WorkQueue::Limits{32, 32});
    QStringList served;
    const auto as = [&served](const QString &who) {
        return [&served, who](bool done) { served << (done ? who : u"-"_s); };
    };
    for (int i = 0; i < 12; ++i)
        rounds.ask(clientAt(u"192.0.2.%1"_s.arg(10 + i % 4)), as(u"user"_s));
    QVERIFY(rounds.runUntil([&] { return rounds.held() == 0; }, 20));
    served.clear();
    for (int i = 0; i < 8; ++i) {
        rounds.ask(clientAt(u"10.20.%1.1"_s.arg(i)), as(u"stranger"_s));
        rounds.ask(clientAt(u"192.0.2.%1"_s.arg(10 + i % 4)), as(u"user"_s));
    }
    QVERIFY(rounds.runUntil([&] { return rounds.held() == 0; }, 20));
    QCOMPARE(served.count(u"stranger"_s), 8);
    QVERIFY2(widestLead(served, u"stranger"_s, u"user"_s) <= 2, qPrintable(served.join(u' ')));
}

void tst_WorkQueueShares::aSecondTurnKeepsTheRequestsPlace()
{
    // Léa's password change: her check runs while a stranger's work from another network fills the queue. Her new
    // hash then runs in the lane her check leaves, before the work waiting longer, and is neither refused nor takes
    // anyone's place.
    Rounds rounds(WorkQueue::Limits{4, 6});
    bool changed = false;
    int refused = 0;
    rounds.ask(
        clientAt(u"192.0.2.10"_s, u"lea"_s), [&](bool done) { changed = done; }, 2);
    for (int i = 0; i < 8; ++i)
        rounds.ask(clientAt(u"10.20.1.%1"_s.arg(i + 1)), [&](bool done) { refused += int(!done); });
    QVERIFY(rounds.runUntil([&] { return rounds.held() == 6; }, 0));
    const int refusedBefore = refused;
    QVERIFY(rounds.next());
    QVERIFY(rounds.next());
    QVERIFY(changed);
    QCOMPARE(refused, refusedBefore);
}

void tst_WorkQueueShares::usersAreServedBesideAStrangersOwnNames_data()
{
    QTest::addColumn<QString>("strangers"); // where the stranger asks from, each request from the next address
    QTest::addColumn<int>("accounts");      // the accounts it made for itself, each request proven by the next
    QTest::addColumn<QString>("user");      // the user's address
    QTest::addColumn<int>("turns");         // 1: a sign-in or a sign-up; 2: a signed-in user's password change
    QTest::addColumn<int>("atLeast");       // of three tries, answered within the wait
    const QString oneSlash24 = u"one /24"_s;
    const QString everySlash24 = u"every /24 of one /16"_s;
    const QString oneSlash48 = u"one IPv6 /48"_s;
    QTest::newRow("sign-in beside 68 accounts in one /24") << oneSlash24 << 68 << u"192.0.2.10"_s << 1 << 2;
    QTest::newRow("password change beside 68 accounts in one /24") << oneSlash24 << 68 << u"192.0.2.10"_s << 2 << 2;
    QTest::newRow("sign-in beside 68 accounts over every /24 of one /16")
        << everySlash24 << 68 << u"192.0.2.10"_s << 1 << 2;
    QTest::newRow("password change beside 68 accounts over every /24 of one /16")
        << everySlash24 << 68 << u"2001:db8:beef::10"_s << 2 << 2;
    QTest::newRow("sign-in beside 68 accounts over one IPv6 /48") << oneSlash48 << 68 << u"192.0.2.10"_s << 1 << 2;
    QTest::newRow("password change beside 68 accounts over one IPv6 /48")
        << oneSlash48 << 68 << u"2001:db8:beef::10"_s << 2 << 2;
    QTest::newRow("sign-in from another /24 of the /16 of a stranger's 68 accounts")
        << everySlash24 << 68 << u"10.20.252.7"_s << 1 << 1;
    QTest::newRow("sign-in from another /24 of the /16 of a stranger's sign-ups")
        << everySlash24 << 0 << u"10.20.252.7"_s << 1 << 1;
    QTest::newRow("password change from another /56 of the /48 of a stranger's 68 accounts")
        << oneSlash48 << 68 << u"2001:db8:42:fc00::7"_s << 2 << 1;
}

void tst_WorkQueueShares::usersAreServedBesideAStrangersOwnNames()
{
    QFETCH(QString, strangers);
    QFETCH(int, accounts);
    QFETCH(QString, user);
    QFETCH(int, turns);
    QFETCH(int, atLeast);
    // The server's default bounds; the stranger holds more connections than the queue has places, and waits two
    // checks' time after each refusal. Its /24s (or /56s) are all but the user's.
    Rounds rounds(WorkQueue::Limits{4, 32});
    Stranger stranger{rounds,
                      [&](int i) {
                          const QString account = accounts > 0 ? u"stranger-%1"_s.arg(i % accounts) : QString();
                          return clientAt(strangerAddress(strangers, i), account);
                      },
                      2};
    stranger.connect(34);
    QVERIFY(rounds.runUntil([&] { return rounds.held() == 32 && rounds.now() >= 20; }, 40));

    // Three tries, a few rounds apart, each answered within as many rounds as the queue holds checks.
    User lea{rounds, [&] { return clientAt(user, turns > 1 ? u"lea"_s : QString()); }, turns, 32};
    for (int attempt = 0; attempt < 3; ++attempt)
        lea.tryAt(rounds.now() + 1 + attempt * 12);
    QVERIFY(rounds.runUntil([&] { return lea.ended == 3; }, 3 * 12 + 40));
    qInfo("%d of 3 answered", lea.answered);
    QVERIFY2(lea.answered >= atLeast, qPrintable(u"%1 of 3 answered"_s.arg(lea.answered)));
}

VESKO_TEST_MAIN(tst_WorkQueueShares)
#include "tst_WorkQueueShares.moc"
