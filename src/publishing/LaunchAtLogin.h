#pragma once
// Starting VeskoDesk when the user logs in: an XDG autostart entry, "veskodesk.desktop" in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart). It counts as on when the file exists and does not say Hidden=true.
#include "model/store/Error.h"

#include <QString>

namespace vesko {

class LaunchAtLoginError : public Error {
public:
    explicit LaunchAtLoginError(QString message)
        : m_message(std::move(message))
    {
    }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

class LaunchAtLogin {
public:
    // `autostartFolder` empty: the user's own. `command` is what the entry starts.
    explicit LaunchAtLogin(QString autostartFolder = {}, QString command = {});

    QString entryPath() const;
    bool isEnabled() const;
    // Writes or removes the entry. Throws LaunchAtLoginError with a French message naming the file.
    void setEnabled(bool enabled);

private:
    QString m_folder;
    QString m_command;
};

} // namespace vesko
