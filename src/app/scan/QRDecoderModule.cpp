#include "QRDecoderModule.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QtDebug>

#include "app/scan/QRDecoder.h"
#include "app/scan/ScanErrors.h"

namespace kestrova::QRDecoderModule {

const QRDecoder& decoder() {
    static const QRDecoder* const module = []() -> const QRDecoder* {
        try {
            return &load(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                         QStringLiteral(KESTROVA_QR_MODULE));
        } catch (const QRDecoderMissingError&) {
            return nullptr;  // logged by load(); every later scan reports it again
        }
    }();
    if (!module) throw QRDecoderMissingError();
    return *module;
}

const QRDecoder& load(const QString& path) {
    QPluginLoader loader(path);
    // The library stays loaded when the loader goes: only unload() would release it.
    const auto* found = qobject_cast<QRDecoder*>(loader.instance());
    if (!found) {
        qWarning("kestrova: no QR module: %s", qUtf8Printable(loader.errorString()));
        throw QRDecoderMissingError();
    }
    return *found;
}

}  // namespace kestrova::QRDecoderModule
