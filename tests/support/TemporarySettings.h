#pragma once
// A settings store of its own for one test: an INI file in a fresh temporary folder, removed with this object, so
// nothing a test writes reaches the user's settings or another test.
//
// The file appears on the first sync (settings().sync(), or destruction of the QSettings). settings() stays valid
// for this object's lifetime. If the folder cannot be created, isValid() is false and the settings live in memory
// only (QSettings reports AccessError on sync).
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vesko {

class TemporarySettings {
public:
    TemporarySettings();
    ~TemporarySettings();
    TemporarySettings(const TemporarySettings &) = delete;
    TemporarySettings &operator=(const TemporarySettings &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QSettings &settings() { return *m_settings; }
    // Absolute path of the INI file, for opening a second QSettings on the same store.
    QString fileName() const;
    // The file as it is on disk (a QSettings in this process would answer from the cache it shares with
    // settings()); empty when there is none.
    QByteArray fileText() const;

    // Every write of the file fails from blockWrites() to allowWrites(), for root too (a chmod would not stop it):
    // the file is moved aside and a folder takes its place. allowWrites() puts the file back as it was, dated a
    // second later so that settings() reads it again.
    void blockWrites();
    void allowWrites();

private:
    QString asideName() const;

    // Declared first so it is destroyed last: QSettings writes pending changes when destroyed, and they would
    // otherwise fail against a folder already removed.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace vesko
