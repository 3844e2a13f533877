#pragma once
// A 2xx answer whose body could not be read: not JSON, not the expected shape, a required key missing or of the
// wrong type. The detail names what was wrong, never the body itself.
#include "model/store/Error.h"

#include <QString>

namespace vesko {

class DecodingError : public Error {
public:
    explicit DecodingError(QString detail);

    const QString &detail() const { return m_detail; }
    QString message() const override;

private:
    QString m_detail;
};

} // namespace vesko
