#include "publishing/cloud/CloudHeldPosts.h"

#include "model/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace vesko {

CloudHeldPosts::CloudHeldPosts(Settings &settings)
    : m_settings(settings)
{
    // An unreadable value holds nothing: it was never written by this class.
    const QJsonObject stored = QJsonDocument::fromJson(m_settings.text(settingsKey).toUtf8()).object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (it.value().isString() && !it.key().isEmpty())
            m_entries.insert(it.key(), it.value().toString());
    }
    // Only the ids still held: one another build forgot is not asked for any more, and the next write drops it, so
    // that holding it again is a sending.
    for (const QJsonValue &id : QJsonDocument::fromJson(m_settings.text(withdrawalsAskedKey).toUtf8()).array()) {
        if (m_entries.contains(id.toString()))
            m_withdrawalsAsked.insert(id.toString());
        else
            m_withdrawalsAskedChanged = true;
    }
}

CloudHeldPosts::~CloudHeldPosts()
{
    if (!m_pendingWrite)
        return;
    // Its timer goes with it: nothing calls back into this object any more.
    write();
}

std::optional<QString> CloudHeldPosts::holder(const QString &cloudID) const
{
    const auto it = m_entries.constFind(cloudID);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return it.value();
}

CloudHeldPosts::Reason CloudHeldPosts::reason(const QString &cloudID) const
{
    return m_withdrawalsAsked.contains(cloudID) ? Reason::withdrawal : Reason::sending;
}

void CloudHeldPosts::hold(const QString &cloudID, const QString &userID, std::optional<Reason> reason)
{
    hold(QStringList{cloudID}, userID, reason);
}

void CloudHeldPosts::hold(const QStringList &cloudIDs, const QString &userID, std::optional<Reason> reason)
{
    QHash<QString, QString> held;
    const QSet<QString> askedBefore = m_withdrawalsAsked;
    for (const QString &cloudID : cloudIDs) {
        if (reason == Reason::withdrawal)
            m_withdrawalsAsked.insert(cloudID);
        else if (reason || !m_entries.contains(cloudID))
            m_withdrawalsAsked.remove(cloudID);
        if (holder(cloudID) == userID)
            continue;
        if (held.isEmpty())
            held = m_entries;
        held.insert(cloudID, userID);
    }
    m_withdrawalsAskedChanged = m_withdrawalsAskedChanged || m_withdrawalsAsked != askedBefore;
    // Before the ledger's own write, which takes it to the file with it.
    if (m_withdrawalsAskedChanged)
        writeWithdrawalsAsked();
    if (held.isEmpty())
        return;
    try {
        m_settings.setValueSynced(settingsKey, encoded(held));
    } catch (...) {
        m_withdrawalsAsked = askedBefore;
        writeWithdrawalsAsked();
        throw;
    }
    m_entries = std::move(held);
    // Written whole, what was forgotten too.
    m_pendingWrite.reset();
}

void CloudHeldPosts::forget(const QString &cloudID)
{
    if (m_entries.remove(cloudID) > 0) {
        m_withdrawalsAskedChanged = m_withdrawalsAsked.remove(cloudID) || m_withdrawalsAskedChanged;
        writeSoon();
    }
}

void CloudHeldPosts::forget(const QStringList &cloudIDs)
{
    qsizetype removed = 0;
    for (const QString &cloudID : cloudIDs) {
        removed += m_entries.remove(cloudID);
        m_withdrawalsAskedChanged = m_withdrawalsAsked.remove(cloudID) || m_withdrawalsAskedChanged;
    }
    if (removed > 0)
        write();
}

void CloudHeldPosts::forgetUser(const QString &userID)
{
    const qsizetype removed = m_entries.removeIf([&](const auto &entry) { return entry.value() == userID; });
    if (removed == 0)
        return;
    m_withdrawalsAskedChanged = m_withdrawalsAsked.removeIf([this](const QString &cloudID) {
        return !m_entries.contains(cloudID);
    }) > 0 || m_withdrawalsAskedChanged;
    write();
}

void CloudHeldPosts::writeSoon()
{
    if (m_pendingWrite)
        return;
    // Never in the turn that forgot: the turn that confirmed a withdrawal stays short whatever the ledger's size.
    const auto since = m_lastWrite.isValid() ? std::chrono::milliseconds(m_lastWrite.elapsed()) : forgetWriteDelay;
    m_pendingWrite = std::make_unique<QObject>();
    QTimer::singleShot(std::max(forgetWriteDelay - since, std::chrono::milliseconds(0)), m_pendingWrite.get(),
                       [this] { writeForgotten(); });
}

void CloudHeldPosts::writeForgotten()
{
    // Called from its own timer: the context goes once that call has returned.
    if (QObject *pending = m_pendingWrite.release())
        pending->deleteLater();
    write();
}

void CloudHeldPosts::write()
{
    // Whole: what was forgotten before is written with it.
    if (m_pendingWrite)
        m_pendingWrite.reset();
    m_settings.setValue(settingsKey, encoded(m_entries));
    if (m_withdrawalsAskedChanged)
        writeWithdrawalsAsked();
    m_lastWrite.start();
}

void CloudHeldPosts::writeWithdrawalsAsked()
{
    m_withdrawalsAskedChanged = false;
    if (m_withdrawalsAsked.isEmpty()) {
        m_settings.remove(withdrawalsAskedKey);
        return;
    }
    QStringList ids(m_withdrawalsAsked.cbegin(), m_withdrawalsAsked.cend());
    ids.sort();
    m_settings.setValue(
        withdrawalsAskedKey,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
}

QString CloudHeldPosts::encoded(const QHash<QString, QString> &entries)
{
    // Inserted in key order, each entry goes at the end of the object: in any other order each insertion would move
    // the entries after it, the cost of a write growing with the square of the ledger.
    QStringList keys = entries.keys();
    keys.sort();
    QJsonObject object;
    for (const QString &key : std::as_const(keys))
        object.insert(key, entries.value(key));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace vesko
