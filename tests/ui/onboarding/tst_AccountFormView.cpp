// The account form against real account stores (kept on this computer, or on a fake backend): the submit rule,
// one success per sign-in, the confirmation card and its two ways back, the password reset's place, and the
// message line.
#include "ui/common/FieldRow.h"
#include "ui/common/SegmentedControl.h"
#include "ui/onboarding/AccountFormView.h"
#include "ui/theme/Motion.h"

#include "AccountFixture.h"
#include "support/TestMain.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

class tst_AccountFormView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AccountFixture> m_fixture;
    int m_successes = 0;

    std::unique_ptr<AccountFormView> form()
    {
        auto view = std::make_unique<AccountFormView>(*m_fixture->account, [this] { ++m_successes; });
        view->resize(520, 420);
        view->show();
        return view;
    }
    static void fill(AccountFormView &view, const QString &name, const QString &email, const QString &password)
    {
        view.nameField()->setText(name);
        view.emailField()->setText(email);
        view.passwordField()->setText(password);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_fixture.reset();
        m_successes = 0;
    }

    void submitRule_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("7 characters") << true << u"Léa"_s << u"lea@example.fr"_s << u"1234567"_s << false;
        QTest::newRow("8 characters") << true << u"Léa"_s << u"lea@example.fr"_s << u"12345678"_s << true;
        // Eight letters written as a base letter and a combining accent each: 16 code units, 8 characters.
        QTest::newRow("8 decomposed accents") << true << u"Léa"_s << u"lea@example.fr"_s
                                              << u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"_s << true;
        QTest::newRow("7 decomposed accents") << true << u"Léa"_s << u"lea@example.fr"_s
                                              << u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"_s << false;
        QTest::newRow("name of spaces") << true << u"   "_s << u"lea@example.fr"_s << u"12345678"_s << true;
        QTest::newRow("sign-up without name") << true << QString() << u"lea@example.fr"_s << u"12345678"_s << false;
        QTest::newRow("sign-in ignores name") << false << QString() << u"l"_s << u"12345678"_s << true;
        QTest::newRow("no e-mail") << false << u"Léa"_s << QString() << u"12345678"_s << false;
    }
    void submitRule()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, allowed);
        QCOMPARE(AccountFormView::canSubmit(signUp, name, email, password), allowed);
        // The button follows the rule, and Return submits only when it holds.
        m_fixture = std::make_unique<AccountFixture>(false);
        auto view = form();
        view->setSignUp(signUp);
        fill(*view, name, email, password);
        QCOMPARE(view->submitButton()->isEnabled(), allowed);
        QTest::keyClick(view->passwordField(), Qt::Key_Return);
        QCOMPARE(m_fixture->account->isBusy() || m_fixture->account->session().has_value()
                     || m_fixture->account->lastError().has_value(),
                 allowed);
    }

    void oneSuccessPerSignIn()
    {
        // The sign-up sets the session (the form hears it) and then answers true: one report, not two.
        m_fixture = std::make_unique<AccountFixture>(false);
        auto view = form();
        fill(*view, u"Léa"_s, u"lea@example.fr"_s, u"secret-pass"_s);
        view->submitButton()->click();
        QTRY_VERIFY(m_fixture->account->session());
        QTRY_VERIFY(!m_fixture->account->isBusy());
        QTest::qWait(20);
        QCOMPARE(m_successes, 1);

        // Signing out reports nothing; a sign-in made elsewhere while the form is shown is reported once.
        StartedTask<> signOut(m_fixture->account->signOut());
        QVERIFY(signOut.wait());
        QCOMPARE(m_successes, 1);
        StartedTask<bool> signIn(m_fixture->account->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
        QVERIFY(signIn.wait());
        QCOMPARE(m_successes, 2);
    }

    void sessionPresentAtFirstIsNoSuccess()
    {
        m_fixture = std::make_unique<AccountFixture>(false);
        QVERIFY(m_fixture->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        auto view = form();
        QTest::qWait(10);
        QCOMPARE(m_successes, 0);
    }

    // The motion is drawing only: the name row and the pages change at once, a change back mid-way ends right, and
    // nothing keeps moving on what is hidden.
    void motionLeavesStatesAtOnce()
    {
        m_fixture = std::make_unique<AccountFixture>(true);
        m_fixture->backend->setConfirmationRequired(true);
        auto view = form();
        QWidget *nameRow = view->nameField();
        while (!qobject_cast<FieldRow *>(nameRow))
            nameRow = nameRow->parentWidget();
        view->setSignUp(false);
        QVERIFY(!view->nameField()->isVisible());
        QVERIFY(!nameRow->graphicsEffect());
        view->setSignUp(true);
        QVERIFY(view->nameField()->isVisible());
        QVERIFY(view->nameField()->isEnabled());
        auto *slide = qobject_cast<MotionEffect *>(nameRow->graphicsEffect());
        QVERIFY(slide);
        QVERIFY(slide->rise() < 0); // from above
        view->setSignUp(false);
        QVERIFY(!view->nameField()->isVisible());
        QVERIFY(!nameRow->graphicsEffect());
        view->setSignUp(true);
        view->setSignUp(true); // no change: no new entrance
        auto *enter = nameRow->graphicsEffect()->findChild<QVariantAnimation *>();
        QVERIFY(enter);
        enter->setCurrentTime(enter->duration());
        QCoreApplication::processEvents();
        QVERIFY(!nameRow->graphicsEffect());

        fill(*view, u"Léa"_s, u"lea@example.fr"_s, u"secret-pass"_s);
        view->submitButton()->click();
        QTRY_VERIFY(view->isShowingConfirmation());
        auto *badge = view->findChild<QLabel *>(u"confirmationBadge"_s);
        QVERIFY(badge->isVisible());
        QVERIFY(qobject_cast<MotionEffect *>(badge->graphicsEffect()));
        QVERIFY(view->changeAddressButton()->isEnabled());
        // Leaving the card while its envelope bounces: the form at once, the hidden badge still.
        view->changeAddressButton()->click();
        QVERIFY(!view->isShowingConfirmation());
        QVERIFY(view->submitButton()->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!badge->graphicsEffect());
    }

    // An address with a hyphen stays on one line however narrow the card: the only break it offered was after the
    // hyphen.
    void confirmationKeepsTheAddressWhole()
    {
        const QString address = u"jean-marc.dupont-lefort@exemple-mail.fr"_s;
        const QString sentence = AccountFormView::confirmationSentence(address);
        QString shown = sentence;
        shown.remove(QChar(0x2060));
        QVERIFY(shown.contains(address));
        const auto linesOf = [](const QString &text, qreal width) {
            QTextLayout layout(text, QFont(u"Inter"_s, 13));
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            int lines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                ++lines;
            }
            layout.endLayout();
            return lines;
        };
        const qsizetype start = sentence.indexOf(u"jean"_s);
        const QString inSentence = sentence.mid(start, sentence.indexOf(u". Ouvre"_s) - start);
        QVERIFY(linesOf(address, 60) > 1); // the fault: broken after its hyphens
        QCOMPARE(linesOf(inSentence, 60), 1);
    }

    void confirmationCardAndItsWaysBack()
    {
        m_fixture = std::make_unique<AccountFixture>(true);
        m_fixture->backend->setConfirmationRequired(true);
        auto view = form();
        fill(*view, u"Léa"_s, u"lea@example.fr"_s, u"secret-pass"_s);
        view->submitButton()->click();
        QTRY_VERIFY(view->isShowingConfirmation());
        QVERIFY(view->confirmationText()->text().contains(u"lea@example.fr"_s));
        QCOMPARE(view->confirmationText()->textFormat(), Qt::PlainText);
        QCOMPARE(m_successes, 0);

        // "Modifier l'adresse": the form again, as it was.
        view->changeAddressButton()->click();
        QVERIFY(!view->isShowingConfirmation());
        QVERIFY(view->isSignUp());
        QCOMPARE(view->nameField()->text(), u"Léa"_s);
        QCOMPARE(view->emailField()->text(), u"lea@example.fr"_s);
        QCOMPARE(view->passwordField()->text(), u"secret-pass"_s);

        // "J'ai confirmé, me connecter": sign-in mode with the pending address, whatever the field held; nobody is
        // signed in by it.
        view->emailField()->setText(u"autre@example.fr"_s);
        view->submitButton()->click();
        QTRY_VERIFY(view->isShowingConfirmation());
        QVERIFY(view->confirmationText()->text().contains(u"autre@example.fr"_s));
        view->emailField()->setText(u"changed-meanwhile@example.fr"_s);
        const qsizetype tokenRequests = m_fixture->backend->requestsTo("POST", u"/auth/v1/token"_s).size();
        view->confirmedButton()->click();
        QVERIFY(!view->isShowingConfirmation());
        QVERIFY(!view->isSignUp());
        QCOMPARE(view->modeToggle()->currentIndex(), 1);
        QCOMPARE(view->emailField()->text(), u"autre@example.fr"_s);
        QCOMPARE(view->passwordField()->text(), u"secret-pass"_s);
        QCOMPARE(view->submitButton()->text(), u"Me connecter"_s);
        QVERIFY(!m_fixture->account->session());
        QCOMPARE(m_fixture->backend->requestsTo("POST", u"/auth/v1/token"_s).size(), tokenRequests);
    }

    void passwordResetOnlyOnTheBackendWhenSigningIn()
    {
        for (bool remote : {false, true}) {
            m_fixture = std::make_unique<AccountFixture>(remote);
            auto view = form();
            QVERIFY(!view->resetButton()->isVisible());
            view->modeToggle()->setFocus();
            QTest::keyClick(view->modeToggle(), Qt::Key_Right); // to "Se connecter"
            QVERIFY(!view->isSignUp());
            QCOMPARE(view->resetButton()->isVisible(), remote);
            if (!remote)
                continue;
            view->emailField()->setText(u"lea"_s);
            QVERIFY(!view->resetButton()->isEnabled());
            view->emailField()->setText(u"lea@example.fr"_s);
            QVERIFY(view->resetButton()->isEnabled());
        }
    }

    void messageLineShowsTheStoreError()
    {
        m_fixture = std::make_unique<AccountFixture>(true);
        m_fixture->backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        auto view = form();
        view->setSignUp(false);
        fill(*view, QString(), u"lea@example.fr"_s, u"<b>wrong</b>-pass"_s);
        QWidget *line = view->findChild<QLabel *>(u"accountMessage"_s)->parentWidget();
        // The line fades in as it comes (looked at as soon as the view has heard the error).
        std::optional<qreal> cameFrom;
        connect(m_fixture->account.get(), &AccountStore::lastErrorChanged, view.get(), [&] {
            if (auto *effect = qobject_cast<MotionEffect *>(line->graphicsEffect()); effect && !cameFrom)
                cameFrom = effect->opacity();
        });
        view->submitButton()->click();
        QTRY_VERIFY(!view->messageText().isEmpty());
        QCOMPARE(cameFrom, std::optional<qreal>(0.0));
        QCOMPARE(view->messageText(), m_fixture->account->lastError().value_or(QString()));
        QCOMPARE(view->findChild<QLabel *>(u"accountMessage"_s)->textFormat(), Qt::PlainText);
        QCOMPARE(m_successes, 0);
        // Typing keeps the message until the next action.
        view->passwordField()->setText(u"secret-pass"_s);
        QVERIFY(!view->messageText().isEmpty());
        // The next action clears it at once, whatever its fade had reached; its picture fades out, then nothing is
        // left drawn.
        view->submitButton()->click();
        QVERIFY(line->isHidden());
        QVERIFY(!line->graphicsEffect());
        QVERIFY(isInMotion(line)); // its picture
        QTRY_VERIFY(m_fixture->account->session());
        QCOMPARE(view->messageText(), QString());
        QCOMPARE(m_successes, 1);
        QTRY_VERIFY(leavingPictures(view.get()).isEmpty());
    }

    void messageLineDoesNotMoveOffScreen()
    {
        m_fixture = std::make_unique<AccountFixture>(true);
        m_fixture->backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        auto view = form();
        view->setSignUp(false);
        view->hide();
        fill(*view, QString(), u"lea@example.fr"_s, u"wrong-pass"_s);
        view->submitButton()->click();
        QTRY_VERIFY(!view->messageText().isEmpty());
        QWidget *line = view->findChild<QLabel *>(u"accountMessage"_s)->parentWidget();
        QVERIFY(!line->graphicsEffect());
        view->passwordField()->setText(u"secret-pass"_s);
        view->submitButton()->click();
        QVERIFY(line->isHidden());
        QVERIFY(leavingPictures(view.get()).isEmpty());
        QTRY_VERIFY(m_fixture->account->session());
    }
};

VESKO_GUI_TEST_MAIN(tst_AccountFormView)
#include "tst_AccountFormView.moc"
