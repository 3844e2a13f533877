#pragma once
// One VeskoDesk per user: the first instance listens on a local socket only this user can reach; a later launch
// hands its `vesko://` URL (or just a request to show itself) to it and exits. URLs carry sign-in material: they
// are never printed or logged.
#include <QObject>
#include <QString>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QLocalServer;
QT_END_NAMESPACE

namespace vesko {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` identifies the socket; the default is per user.
    explicit SingleInstance(QString name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket in $XDG_RUNTIME_DIR, or `veskodesk-<uid>` in the temp folder without one.
    static QString defaultName();

    // Hands `url` (may be empty: "show yourself") to a running instance. True when one took it.
    bool forwardToRunning(const QUrl &url, int timeoutMs = 2000);
    // Becomes the running instance. False when the socket cannot be made.
    bool listen();

Q_SIGNALS:
    // A second launch asked to be shown; `url` is empty when it carried none.
    void activationRequested(const QUrl &url);

private:
    void onConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace vesko
