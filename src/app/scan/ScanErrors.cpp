/*
 * Maps each error code to its Russian message for the user; QRDecoderMissingError has one fixed
 * text.
 */
#include "ScanErrors.h"

namespace kestrova {

QString QRScanError::description() const {
    switch (code_) {
        case Code::notFound:
            return QStringLiteral("На изображении не найден QR-код с TOTP.");
        case Code::notFoundOnScreen:
            return QStringLiteral("На экране не найден QR-код с TOTP.");
    }
    // Reached only for a value outside the enumerators, which gives an empty description.
    return {};
}

QString ImageReadError::description() const {
    switch (code_) {
        case Code::unsupportedFormat:
            return QStringLiteral(
                "Файл не является изображением или его формат не поддерживается.");
        case Code::unreadable:
            return QStringLiteral("Не удалось прочитать изображение: файл повреждён.");
        // Used both for the pixel limit read from the header and for Qt's allocation limit.
        case Code::tooLarge:
            return QStringLiteral("Изображение слишком большое, чтобы его прочитать.");
    }
    return {};
}

QString QRDecoderMissingError::description() const {
    return QStringLiteral(
        "Не удалось загрузить модуль распознавания QR-кодов. Переустановите Kestrova.");
}

}  // namespace kestrova
