#pragma once
// One AI provider in the settings: its name with "Par défaut" and capability pills; for the key providers the key
// field (masked, never filled from the keyring, emptied once saved), "Enregistrer" and "Supprimer", the model fields
// and "Obtenir une clé"; for the local model its status with the model and server address fields; then "Tester la
// connexion" and the outcome banner.
//
// Model, workspace and address fields are stored when their editing ends, trimmed; a value with spaces or control
// characters inside is refused with a red line under the field, and an empty one removes the setting. Written
// confirmed: a settings file that refuses it puts the stored value back in the field and its reason in the red
// banner. A key whose
// removal the keyring refuses stays shown as saved, the refusal in the red banner. Of several tests the latest one
// started is the one shown. Completions after the card is gone change nothing.
#include "ai/AIProviderKind.h"
#include "ui/settings/SettingsServices.h"

#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class Pill;
class StatusBanner;
class ThemedButton;

class AIProviderCard : public QWidget {
    Q_OBJECT
public:
    struct TestState {
        enum class Kind { success, failure, idle, running };
        Kind kind = Kind::idle;
        QString message;
        friend bool operator==(const TestState &, const TestState &) = default;
    };

    AIProviderCard(AIProviderKind kind, bool isDefault, const SettingsServices &services, QWidget *parent = nullptr);

    AIProviderKind kind() const { return m_kind; }
    bool isDefault() const { return m_isDefault; }
    void setDefault(bool isDefault);
    bool hasKey() const { return m_hasKey; }
    const TestState &testState() const { return m_testState; }

    // Null where the kind has no such control.
    QLineEdit *keyField() const { return m_key; }
    ThemedButton *saveButton() const { return m_save; }
    ThemedButton *deleteButton() const { return m_delete; }
    ThemedButton *testButton() const { return m_test; }
    QLineEdit *textModelField() const { return m_textModel; }
    QLineEdit *imageModelField() const { return m_imageModel; }
    QLineEdit *workspaceField() const { return m_workspace; }
    QLineEdit *addressField() const { return m_address; }
    // The red line under a field that refused its value; null without the field.
    QLabel *fieldError(QLineEdit *field) const;
    StatusBanner *resultBanner() const { return m_result; }
    Pill *defaultPill() const { return m_defaultPill; }

    void saveKey();
    void deleteKey();
    void startTest();

private:
    QWidget *buildHeader();
    QWidget *buildKeyRow();
    QWidget *buildModelRow();
    QWidget *buildLocalModelRows();
    QWidget *buildActionRow();
    QLineEdit *addSettingField(const QString &title, const QString &placeholder, const QString &key, QLayout *into,
                               QWidget *parent);
    void loadState();
    void refreshLocalModel();
    void setTestState(TestState state);
    void refresh();
    // Scrolls the settings page so that the test's outcome shows whole.
    void bringResultIntoView();

    AIProviderKind m_kind;
    bool m_isDefault;
    // The banner's failure when a setting was refused, until a setting is kept.
    std::optional<TestState> m_settingRefusal;
    SettingsServices m_services;
    bool m_hasKey = false;
    TestState m_testState;
    quint64 m_testGeneration = 0;
    QPointer<QObject> m_refreshing;
    Pill *m_defaultPill = nullptr;
    QLineEdit *m_key = nullptr;
    ThemedButton *m_save = nullptr;
    ThemedButton *m_delete = nullptr;
    ThemedButton *m_test = nullptr;
    QLineEdit *m_textModel = nullptr;
    QLineEdit *m_imageModel = nullptr;
    QLineEdit *m_workspace = nullptr;
    QLineEdit *m_address = nullptr;
    QHash<QLineEdit *, QLabel *> m_fieldErrors;
    StatusBanner *m_result = nullptr;
};

// For test failures: the kind's name, allocated with new[].
char *toString(AIProviderCard::TestState::Kind kind);

} // namespace vesko
