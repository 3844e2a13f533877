#pragma once
// A section's kicker: the label in upper case (never cut), a hairline rule taking the rest of the width, and an
// optional trailing count in a capsule.
#include <QWidget>

#include <optional>

namespace vesko {

class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString &text, std::optional<QString> trailing = std::nullopt,
                          QWidget *parent = nullptr);

    QString text() const { return m_text; }
    std::optional<QString> trailing() const { return m_trailing; }
    void setText(const QString &text);
    void setTrailing(std::optional<QString> trailing);
    // Insets the label by the room cards keep beside them for their shadows, so it starts and ends where the faces
    // of the cards below it do.
    void alignWithCards();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal labelWidth() const;
    qreal trailingWidth() const;

    QString m_text;
    std::optional<QString> m_trailing;
};

} // namespace vesko
