#pragma once
// The guide's networks step: the five platforms posts use, whether the guide's project (or, without one, the oldest
// project) has an account on each, and "Connecter", which opens the platform's connection sheet window-modal over
// the guide (Facebook and Instagram share one sheet). Linking needs the backend and a signed-in user: otherwise an
// orange notice says why and the buttons stay off. The step is marked done when its project has an account on
// arrival and whenever a sheet links one; going on marks nothing.
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/networks/NetworkConnectTarget.h"
#include "ui/onboarding/OnboardingFlowView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QDialog;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class Pill;
class SocialAccount;
class Project;
class StatusBanner;

class NetworksStepView : public QWidget {
    Q_OBJECT
public:
    NetworksStepView(OnboardingServices services, std::optional<PersistentIdentifier> project,
                     std::function<void()> onContinue, std::function<void()> onBack, QWidget *parent = nullptr);

    // The sheet that links `platform`.
    static NetworkConnectTarget targetFor(SocialPlatform platform);

    // The guide's project, else the oldest; none without any project.
    Project *targetProject() const;
    bool canConnect() const;
    // The orange notice, empty when there is none.
    QString noticeText() const;
    // The row's second line: the linked account's name, or the invitation to link one.
    QString detailText(SocialPlatform platform) const;
    bool isLinked(SocialPlatform platform) const;
    QPushButton *connectButton(SocialPlatform platform) const;
    // The row's "Connecté" pill, shown while an account is linked.
    Pill *linkedPill(SocialPlatform platform) const;
    QPushButton *continueButton() const { return m_continue; }
    // The connection sheet open over the guide, if any.
    QDialog *openSheet() const { return m_sheet; }
    // "Connecter" on a row: opens the platform's sheet (nothing unless canConnect()).
    void connectPlatform(SocialPlatform platform);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    struct Row {
        SocialPlatform platform;
        QLabel *icon;
        QLabel *name;
        QLabel *detail;
        Pill *linked;
        QPushButton *connect;
    };
    const SocialAccount *linkedAccount(SocialPlatform platform) const;
    void refresh();

    OnboardingServices m_services;
    std::optional<PersistentIdentifier> m_project;
    QList<Row> m_rows;
    StatusBanner *m_notice;
    QPushButton *m_continue;
    QPointer<QDialog> m_sheet;
};

} // namespace vesko
