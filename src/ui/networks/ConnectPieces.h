#pragma once
// The building blocks the connection sheets share: the intro text with its notices, a selectable account row with
// its avatar and check mark, and the confirmation shown once an account is linked; and the removal of an account
// from the screens that list them.
#include "model/SocialPlatform.h"

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QNetworkAccessManager;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class AvatarView;
class PersistentIdentifier;
class StatusBanner;
struct ConnectServices;

// Removes an account from a screen that lists it: nothing while its project is publishing (a publication in flight
// may write a refreshed token back for it) or once it is gone (false); else as NetworkAccounts::unlinkAccount, its
// failures shown in `banner`, which is hidden when there are none (true).
bool unlinkAccountShowingErrors(const ConnectServices &services, const PersistentIdentifier &account,
                                const PersistentIdentifier &project, StatusBanner *banner);

// A plain wrapping label in the given font and colour token; remote names stay plain text.
QLabel *connectLabel(const QString &text, const QFont &font, bool muted, QWidget *parent);

// The French text of a failure caught from a hand-off or a link: an application error's message, else a plain text.
QString connectErrorText(const std::exception_ptr &error);
// One line of an intro's card: a brand-tinted symbol and a wrapping 12-pixel text.
QWidget *connectFactRow(const QString &symbol, const QString &text, QWidget *parent);

// A card row that selects one item: avatar, two lines, check mark. The whole row takes clicks.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
    // 0 unticked, 1 ticked; a tick springs between the two.
    Q_PROPERTY(qreal checkAmount READ checkAmount WRITE setCheckAmount)
public:
    ChoiceRow(const QString &title, const QString &subtitle, const std::optional<QString> &imageURL,
              const QString &fallbackSymbol, const QColor &fallbackColor, QNetworkAccessManager *network,
              QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // A framed row is a card of its own; an unframed one sits in a card shared with other rows.
    void setFramed(bool framed);
    bool isFramed() const { return m_framed; }
    qreal checkAmount() const { return m_checkAmount; }
    void setCheckAmount(qreal amount);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Programmatic and clicked ticks both move the mark.
    void checkStateSet() override;
    void nextCheckState() override;

private:
    int inset() const;

    QString m_title;
    QString m_subtitle;
    AvatarView *m_avatar = nullptr;
    bool m_framed = true;
    qreal m_checkAmount = 0;
};

// A hairline in the line colour across the width, `inset` pixels in from the leading edge.
class InsetRule : public QWidget {
    Q_OBJECT
public:
    explicit InsetRule(int inset, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};

// The confirmation: a check mark, "Compte relié" (or the sheet's own title) and the sentence naming the project.
// The check mark bounces once when the confirmation has come on screen.
class LinkedSuccess : public QWidget {
    Q_OBJECT
public:
    LinkedSuccess(const QString &title, const QString &sentence, QWidget *parent = nullptr);
    QVBoxLayout *notices() const { return m_notices; }
    QLabel *checkMark() const { return m_check; }
    static QString sentenceFor(const QString &projectName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *m_notices = nullptr;
    QLabel *m_check = nullptr;
    bool m_bounced = false;
};

} // namespace vesko
