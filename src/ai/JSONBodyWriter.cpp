#include "ai/JSONBodyWriter.h"

#include "ai/Base64.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace vesko {

namespace {

struct Placement {
    qsizetype at; // where the marker starts in the skeleton
    qsizetype index;
};

} // namespace

JSONBodyWriter::JSONBodyWriter()
    // A random marker per body: a prompt cannot name it, so user text is never mistaken for an image slot.
    : m_nonce(QByteArray::number(QRandomGenerator::global()->generate64(), 16))
{
}

QString JSONBodyWriter::inlineBase64(const QByteArray &data, const QString &prefix)
{
    QByteArray marker = "@@vesko-inline-" + m_nonce + '-' + QByteArray::number(m_inlines.size()) + "@@";
    m_inlines.append({marker, data});
    return prefix + QString::fromLatin1(marker);
}

QByteArray JSONBodyWriter::write(const QJsonObject &body) const
{
    const QByteArray skeleton = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (m_inlines.isEmpty())
        return skeleton;

    // The skeleton is small (text only); find each slot, closed by the quote that ends its text value.
    QList<Placement> placements;
    qsizetype size = skeleton.size();
    for (qsizetype i = 0; i < m_inlines.size(); ++i) {
        const Inline &slot = m_inlines.at(i);
        const qsizetype at = skeleton.indexOf(slot.marker + '"');
        if (at < 0)
            continue; // an inline value the caller did not put in the body
        placements.append({at, i});
        size += base64Size(slot.data.size()) - slot.marker.size();
    }
    std::sort(placements.begin(), placements.end(), [](const Placement &a, const Placement &b) { return a.at < b.at; });

    QByteArray out(size, Qt::Uninitialized);
    char *cursor = out.data();
    qsizetype from = 0;
    for (const Placement &p : placements) {
        const Inline &slot = m_inlines.at(p.index);
        std::memcpy(cursor, skeleton.constData() + from, size_t(p.at - from));
        cursor += p.at - from;
        writeBase64(slot.data, cursor);
        cursor += base64Size(slot.data.size());
        from = p.at + slot.marker.size();
    }
    std::memcpy(cursor, skeleton.constData() + from, size_t(skeleton.size() - from));
    return out;
}

} // namespace vesko
