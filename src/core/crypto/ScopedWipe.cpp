/*
 * The guard's destructor overwrites whichever target its constructor set, and empties a QByteArray
 * or QString even when a shared buffer was left unwiped.
 */
#include "ScopedWipe.h"

#include <string.h>

namespace kestrova::crypto {

ScopedWipe::~ScopedWipe() {
    if (bytes_) {
        if (bytes_->isDetached() && !bytes_->isEmpty()) {
            explicit_bzero(bytes_->data(), static_cast<std::size_t>(bytes_->size()));
        }
        bytes_->clear();
    }
    if (text_) {
        if (text_->isDetached() && !text_->isEmpty()) {
            // size() counts QChar units, so the byte count multiplies by sizeof(QChar).
            explicit_bzero(text_->data(), static_cast<std::size_t>(text_->size()) * sizeof(QChar));
        }
        text_->clear();
    }
    if (data_ && length_ > 0) explicit_bzero(data_, length_);
}

}  // namespace kestrova::crypto
