#pragma once
// Two pills reporting the contrast of the text colour and of the accent against the background ("Texte sur fond ·
// 17.1:1"), each with its pass, warning or fail symbol. Without a text colour, one readable on the background is
// measured. Writes nothing.
#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class ContrastRow : public QWidget {
    Q_OBJECT
public:
    ContrastRow(const QString &background, const std::optional<QString> &text, const QString &accent,
                QWidget *parent = nullptr);

    void setColors(const QString &background, const std::optional<QString> &text, const QString &accent);
    QString textPill() const;
    QString accentPill() const;
    QString textSymbol() const { return m_textSymbol; }
    QString accentSymbol() const { return m_accentSymbol; }

private:
    void restyle();

    QString m_background;
    std::optional<QString> m_text;
    QString m_accent;
    QLabel *m_textIcon;
    QLabel *m_textLabel;
    QLabel *m_accentIcon;
    QLabel *m_accentLabel;
    QString m_textSymbol;
    QString m_accentSymbol;
};

} // namespace vesko
