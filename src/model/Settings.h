#pragma once
// The user's settings under their "vesko." keys, each read with the default its owner gives. Backed by an INI
// file in the user's configuration folder, or by the QSettings a test hands in. Keys are written once, as named
// constants, beside the code that owns them.
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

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

    QSettings &backing() { return *m_settings; }

private:
    std::unique_ptr<QSettings> m_owned;
    QSettings *m_settings;
};

} // namespace vesko
