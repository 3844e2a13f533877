#pragma once
// The feedback form: opinion or bug, an optional star rating, a message and an optional reply address, sent to
// the makers (FeedbackSender). Shows sending progress, a thank-you that closes the sheet by itself after 1.8 s,
// and French errors with the form kept filled. The sending task stops touching the sheet once it is gone.
#include "ui/shell/FeedbackSender.h"

#include <QDialog>

#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
QT_END_NAMESPACE

namespace vesko {

class AccountStore;
class ThemedButton;

class FeedbackSheet : public QDialog {
    Q_OBJECT
public:
    enum class Phase { editing, sending, sent, failed };

    // `account` may be null (nobody can be signed in then). `network` sends anonymous requests.
    FeedbackSheet(AccountStore *account, QWidget *parent = nullptr, QNetworkAccessManager *network = nullptr,
                  QUrl backendUrl = {});

    Phase phase() const { return m_phase; }
    QString errorText() const;
    bool canSend() const;
    FeedbackSender::Kind kind() const { return m_kind; }
    void setKind(FeedbackSender::Kind kind);
    std::optional<int> rating() const { return m_rating; }
    // Clicking the chosen star again clears the rating.
    void clickStar(int star);
    QPlainTextEdit *messageField() const { return m_message; }
    QLineEdit *emailField() const { return m_email; }
    ThemedButton *sendButton() const { return m_send; }
    QLabel *bugNote() const { return m_bugNote; }
    QString ratingText() const;

    // How long the thank-you stays before the sheet closes (tests shorten it).
    static void setThankYouDelay(int milliseconds);

public Q_SLOTS:
    void send();

private:
    void setPhase(Phase phase, QString error = {});
    void refresh();
    void restyle();

    AccountStore *m_account;
    QNetworkAccessManager *m_network;
    QUrl m_backendUrl;
    FeedbackSender::Kind m_kind = FeedbackSender::Kind::feedback;
    std::optional<int> m_rating;
    Phase m_phase = Phase::editing;
    QString m_error;

    QStackedWidget *m_stack;
    QLabel *m_headerIcon;
    QToolButton *m_kindFeedback;
    QToolButton *m_kindBug;
    QList<QToolButton *> m_stars;
    QLabel *m_ratingText;
    QPlainTextEdit *m_message;
    QLineEdit *m_email;
    QLabel *m_bugNote;
    QLabel *m_errorLabel;
    ThemedButton *m_send;
    QLabel *m_sentIcon;
    QList<QLabel *> m_mutedLabels;
    QList<QLabel *> m_inkLabels;
};

} // namespace vesko
