/*
 * Puts text on, clears and reads the desktop's main clipboard (not the selection), tagging secret
 * text so clipboard managers that honour the hint can leave it out of their history.
 */
#include "SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kestrova {

void SystemClipboard::clear() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void SystemClipboard::setSecretText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QLatin1String(passwordManagerHintType), QByteArray(secretHint));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);  // takes ownership
}

std::optional<QString> SystemClipboard::text() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // No clipboard data, or data without text (an image alone), gives nullopt rather than an empty
    // string.
    if (data == nullptr || !data->hasText()) return std::nullopt;
    return data->text();
}

}  // namespace kestrova
