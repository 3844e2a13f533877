// Sign-ups whose confirmation mail has not left. Such an account carries until when the server that owes its mail
// keeps it ("confirmation_due"): the server renews that time while the mail waits its turn or is with the relay, and
// clears it once the relay took the mail. An account whose mail never leaves is taken back whatever stopped it: at
// once on a refusal or a failure of the relay; at a stop, for the mails still waiting their turn; at the next start
// on SQLite (the server is then its only user); and on PostgreSQL, where other instances may still owe theirs, by the
// next sign-up for the address once its time passed. The same sign-up can then be made again.
#include "server/BackendServer.h"

#include <QLoggingCategory>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

Q_LOGGING_CATEGORY(lcPendingConfirmations, "vesko.server.signup")

} // namespace

int BackendServer::takeBackSignUps(const QString &condition, const QVariantList &values)
{
    const QString owed = u"confirmed = 0 AND confirmation_due IS NOT NULL AND "_s + condition;
    int taken = 0;
    m_db->transaction([&] {
        QStringList accounts;
        QSqlQuery found = m_db->exec(u"SELECT id FROM users WHERE "_s + owed, values);
        while (found.next())
            accounts << found.value(0).toString();
        found.finish();
        // Each account is removed by a statement that checks it again: one whose mail left meanwhile stays.
        for (const QString &account : std::as_const(accounts)) {
            if (m_db->run(u"DELETE FROM users WHERE id = ? AND "_s + owed, QVariantList{account} + values) != 1)
                continue;
            m_db->run(u"DELETE FROM profiles WHERE user_id = ?"_s, {account});
            m_db->run(u"DELETE FROM email_links WHERE user_id = ?"_s, {account});
            ++taken;
        }
    });
    return taken;
}

void BackendServer::renewConfirmationLeases()
{
    const qint64 due = nowMs() + qint64(confirmationLeaseSeconds) * 1000;
    try {
        for (auto owed = m_owedConfirmations.cbegin(); owed != m_owedConfirmations.cend(); ++owed)
            m_db->run(u"UPDATE users SET confirmation_due = ? WHERE id = ? AND confirmation_due IS NOT NULL"_s,
                      {due, owed.key()});
    } catch (const DatabaseError &error) {
        qCWarning(lcPendingConfirmations) << "cannot renew the waiting sign-ups:" << error.what();
    }
}

void BackendServer::takeBackOwedConfirmations()
{
    try {
        for (auto owed = m_owedConfirmations.cbegin(); owed != m_owedConfirmations.cend(); ++owed) {
            if (!owed.value())
                takeBackSignUps(u"id = ?"_s, {owed.key()});
        }
    } catch (const DatabaseError &error) {
        qCWarning(lcPendingConfirmations) << "cannot take back the waiting sign-ups:" << error.what();
    }
}

} // namespace vesko
