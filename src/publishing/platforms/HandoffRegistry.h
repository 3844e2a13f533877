#pragma once
// Where the browser's answers to connection hand-offs arrive. A sheet that opened a hand-off in the browser waits
// here for the "vesko:" link carrying its state; the link is handed in by the application when the desktop opens it
// (a second launch forwards it to the running one). A state is taken once: a link whose state nothing waits for
// (unknown, repeated, after the wait was withdrawn or timed out) is dropped. Links are never logged.
//
// One instance for the application, on the main thread; the waits it hands out end when it is destroyed.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <map>
#include <optional>

namespace vesko {

// One pending wait of the registry: it ends once, with the callback or with nothing.
class HandoffWait : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void end(std::optional<QUrl> url);
    bool hasEnded() const { return m_ended; }
    const std::optional<QUrl> &url() const { return m_url; }

Q_SIGNALS:
    void ended();

private:
    bool m_ended = false;
    std::optional<QUrl> m_url;
};

class HandoffRegistry : public QObject {
    Q_OBJECT
public:
    // How long a browser login may take before the wait gives up, as a closed sheet does.
    static constexpr std::chrono::minutes defaultTimeout{10};

    using QObject::QObject;
    ~HandoffRegistry() override;

    // The callback for `state`, or nothing when the wait was withdrawn, timed out or the registry went away.
    // A second wait on a state already waited for replaces the first, which ends with nothing.
    QCoro::Task<std::optional<QUrl>> waitForCallback(QString state, std::chrono::milliseconds timeout = defaultTimeout);
    // Ends the wait on `state` with nothing (the sheet was closed); a later link with that state is dropped.
    void withdraw(const QString &state);
    bool isWaiting(const QString &state) const;

    // Hands a link to the wait for its state. False when the link carries no state or nothing waits for it.
    bool deliver(const QUrl &url);
    // True for a link that belongs here rather than to the account's e-mail links: it carries a "state" item.
    static bool carriesState(const QUrl &url);

Q_SIGNALS:
    // A waiting hand-off took its callback: the window that waits should come to the front.
    void callbackTaken();

private:
    void finish(const QString &state, std::optional<QUrl> url);

    std::map<QString, QPointer<HandoffWait>> m_waits;
};

} // namespace vesko
