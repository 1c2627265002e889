/*
 * Fixes the interface's locale and makes Qt's own file dialog format its size and date columns
 * through the default locale. apply sets the process-wide default. localize installs a proxy over
 * the dialog's file model that rewrites only the display text of two columns and passes everything
 * else through.
 */
#include "InterfaceLocale.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace kestrova::InterfaceLocale {
namespace {

// The file dialog's list with its size and date columns written by the default locale. The
// columns are QFileSystemModel's: name, size, type, date modified.
class LocalizedFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Any role but display, or a source that is not a QFileSystemModel, passes through
        // unchanged.
        if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
            case sizeColumn:
                // Folders fall through to the source model's own text for the size column.
                if (files->isDir(source)) break;
                // QLocale() is built on each call, so it follows whatever default apply set.
                return QLocale().formattedDataSize(files->size(source));
            case dateColumn:
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            default:
                break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int sizeColumn = 1;
    static constexpr int dateColumn = 3;
};

}  // namespace

QLocale locale() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

void apply() {
    QLocale::setDefault(locale());
}

void localize(QFileDialog* dialog) {
    // The dialog is the proxy's parent, so the proxy is deleted with it.
    dialog->setProxyModel(new LocalizedFileList(dialog));
}

}  // namespace kestrova::InterfaceLocale
