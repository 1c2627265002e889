#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// The system clipboard, reduced to what copying a code needs.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual void clear() = 0;
    // Puts `text` on the clipboard as plain text, marked as a secret for clipboard managers.
    virtual void setSecretText(const QString& text) = 0;
    // The clipboard's plain text; absent when it holds none.
    virtual std::optional<QString> text() const = 0;
};

}  // namespace kestrova
