#pragma once

#include <QString>

#include <optional>

#include "app/platform/Clipboard.h"

namespace kestrova::test {

// A clipboard in memory that remembers whether its text was marked secret, and lets a test
// copy something as another program would.
class FakeClipboard : public Clipboard {
public:
    void clear() override {
        text_.reset();
        secret_ = false;
    }
    void setSecretText(const QString& text) override {
        text_ = text;
        secret_ = true;
    }
    std::optional<QString> text() const override { return text_; }

    void copyElsewhere(const QString& text) {
        text_ = text;
        secret_ = false;
    }
    bool isMarkedSecret() const { return secret_; }

private:
    std::optional<QString> text_;
    bool secret_ = false;
};

}  // namespace kestrova::test
