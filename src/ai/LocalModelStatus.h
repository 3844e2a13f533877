#pragma once
// Whether the local model can be used, with the French text the settings and onboarding screens show for it, and
// how a model server's answers map onto it. Plain value.
#include <QJsonObject>
#include <QString>

namespace vesko {

class LocalModelStatus {
public:
    enum class State {
        available,         // a server answers on this computer and has the model
        deviceNotEligible, // the configured address is not on this computer, so it is never contacted
        notEnabled,        // no server answers at the address
        modelNotReady,     // a server answers but does not have the model
        unknown,           // anything else: an error status, an unreadable list, a server that stalls
    };

    LocalModelStatus() = default;
    LocalModelStatus(State state, QString model = {}, QString address = {})
        : m_state(state)
        , m_model(std::move(model))
        , m_address(std::move(address))
    {
    }

    // From the answer of GET <base>/models: a list under "data" whose entries carry the model's name in "id". A
    // name without a tag also matches the server's ":latest" copy of it ("llama3.2" finds "llama3.2:latest").
    static LocalModelStatus fromModelList(int httpStatus, const QJsonObject &reply, const QString &model,
                                          const QString &address);

    State state() const { return m_state; }
    bool isAvailable() const { return m_state == State::available; }
    // The text shown for the state; the model and the address it names are those that were checked.
    QString message() const;

    friend bool operator==(const LocalModelStatus &a, const LocalModelStatus &b) { return a.m_state == b.m_state; }

private:
    State m_state = State::unknown;
    QString m_model;
    QString m_address;
};

QString toString(LocalModelStatus::State state);

} // namespace vesko
