#pragma once
// A still visual that could not be produced: no bitmap to draw into, or no encoder for the output bytes. Only the
// output entry points throw it; drawing itself never fails.
#include "model/store/Error.h"

namespace vesko {

class BrandVisualRendererError : public Error {
public:
    enum class Kind {
        contextCreationFailed, // the bitmap could not be allocated, or its image could not be taken
        encodingFailed,        // the encoder could not be created or could not finish
    };

    explicit BrandVisualRendererError(Kind kind);

    Kind kind() const { return m_kind; }
    QString message() const override;

private:
    Kind m_kind;
};

} // namespace vesko
