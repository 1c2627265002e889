#pragma once

#include "app/platform/Clipboard.h"

namespace kestrova {

// The desktop's clipboard through QClipboard (needs a QGuiApplication).
//
// A secret travels with the MIME entry "x-kde-passwordManagerHint" = "secret" beside its plain
// text: clipboard managers that honour the hint (Klipper and others) keep it out of their
// history, and pasting still gets the plain text.
class SystemClipboard : public Clipboard {
public:
    static constexpr const char* passwordManagerHintType = "x-kde-passwordManagerHint";
    static constexpr const char* secretHint = "secret";

    void clear() override;
    void setSecretText(const QString& text) override;
    std::optional<QString> text() const override;
};

}  // namespace kestrova
