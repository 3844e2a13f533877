#pragma once
// The user's settings under their "vesko." keys, each read with the default its owner gives. Backed by an INI
// file in the user's configuration folder, or by the QSettings a test hands in. Keys are written once, as named
// constants, beside the code that owns them.
//
// setValue() and remove() reach the file at the next sync, whenever that is. A record that must outlive a request
// (what the backend may hold, a claim on the backend) goes through setValueSynced() or removeSynced() instead,
// before the request leaves: they return only once the file holds the change, and throw otherwise. A decision of
// the user's (a switch, a choice, a limit) goes through keepChoice(), so that a refusal is said and never undone
// silently at the next start.
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace vesko {

class Settings {
public:
    // The application's settings file.
    Settings();
    // Settings kept in the given store, which must outlive this object.
    explicit Settings(QSettings &backing);

    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    QString text(const QString &key, const QString &defaultValue = {}) const;
    bool boolean(const QString &key, bool defaultValue) const;
    qint64 integer(const QString &key, qint64 defaultValue) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes pending values to the file.
    void sync();
    // Writes the change and every pending one to the file, and confirms the file took them. When it did not (full
    // disk, read-only folder, a folder in the file's place), the key reads here as it did before, and a
    // StoreError (settingsNotSaved: the file named, with the French reason) is thrown; other pending values are
    // written at a later sync.
    void setValueSynced(const QString &key, const QVariant &value);
    void removeSynced(const QString &key);
    // A decision of the user's, written and confirmed as setValueSynced() does (no value: removed as by
    // removeSynced()). Nothing when the file holds it; else the French reason the file refused it, the key then
    // reading as it did before.
    std::optional<QString> keepChoice(const QString &key, const std::optional<QVariant> &value);

    QSettings &backing() { return *m_settings; }

private:
    // `value` set (none: removed), then synced and confirmed; see setValueSynced().
    void writeSynced(const QString &key, const std::optional<QVariant> &value);

    std::unique_ptr<QSettings> m_owned;
    QSettings *m_settings;
};

} // namespace vesko
