// A start the system cannot give its threads to is refused with a French sentence, before any window shows: the
// toolkit's drawing would otherwise wait for ever for threads that never started.
#include "app/StartFailure.h"
#include "model/store/ThreadStart.h"
#include "support/TestMain.h"

#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// In a child process held to one process for its user (nobody, when the test runs as root, whom the limit would
// not hold): 0 when requireThreads refused with the thread-limit sentence, 1 when it did not throw, 2 when the limit
// could not be set up.
int requireThreadsUnderALimit()
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const rlimit one{1, 1};
        if (setrlimit(RLIMIT_NPROC, &one) != 0)
            _exit(2);
        try {
            requireThreads(4);
        } catch (const std::system_error &e) {
            _exit(startFailureSentence(e).contains(u"limite de processus"_s) ? 0 : 3);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class tst_StartFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threadsAreRequiredBeforeTheWindow()
    {
        requireThreads(QThread::idealThreadCount());

        ThreadStart::refuseForTesting(true);
        try {
            requireThreads(2);
            ThreadStart::refuseForTesting(false);
            QFAIL("threads refused must refuse the start");
        } catch (const std::system_error &e) {
            ThreadStart::refuseForTesting(false);
            QCOMPARE(e.code(), std::make_error_code(std::errc::resource_unavailable_try_again));
            QVERIFY2(startFailureSentence(e).startsWith(u"VeskoDesk n'a pas pu démarrer : le système refuse"_s),
                     qPrintable(startFailureSentence(e)));
        }
    }

    void aRealProcessLimitRefusesTheStart()
    {
        const int verdict = requireThreadsUnderALimit();
        if (verdict == 2)
            QSKIP("this system cannot hold a process to a limit here");
        QCOMPARE(verdict, 0);
    }
};

VESKO_TEST_MAIN(tst_StartFailure)
#include "tst_StartFailure.moc"
