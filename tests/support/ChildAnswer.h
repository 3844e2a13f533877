#pragma once
// Runs a piece of a test in a forked child process and gives back the text it answered, read through a pipe: for
// what only another process shows (a lock held elsewhere, a permission the test's own user would bypass).
#include <QByteArray>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

namespace vesko::test {

// `work()` returns the child's answer. `asOrdinaryUser`: when the test runs as root, who writes anywhere, the child
// first becomes nobody, and answers "<setuid failed>" when it cannot. "<no pipe>" and "<lost child>" say the child
// could not be started or waited for.
template <typename Work>
QString answerOfChild(Work work, bool asOrdinaryUser = false)
{
    int channel[2];
    if (pipe(channel) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const bool asNobody = asOrdinaryUser && geteuid() == 0;
        const QByteArray answer = (asNobody && (setgid(65534) != 0 || setuid(65534) != 0))
                                      ? QByteArrayLiteral("<setuid failed>")
                                      : work().toUtf8();
        const bool written = write(channel[1], answer.constData(), size_t(answer.size())) == answer.size();
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    QByteArray answer;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, qsizetype(n));
    close(channel[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return QStringLiteral("<lost child>");
    return QString::fromUtf8(answer);
}

} // namespace vesko::test
