#pragma once
// A read-only, seekable device over a list of byte arrays read one after the other, so that a request body made
// of a small header, a large file and a small trailer is streamed without gluing them into one copy.
#include <QByteArray>
#include <QIODevice>
#include <QList>

namespace vesko {

class PiecesDevice : public QIODevice {
    Q_OBJECT
public:
    explicit PiecesDevice(QList<QByteArray> pieces, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool open(OpenMode mode) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
};

} // namespace vesko
