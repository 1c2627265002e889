#pragma once

#include "core/errors/LocalizedError.h"

namespace kestrova {

// A failure of the file system: the file's name and the system's reason, for the user.
class FileError : public LocalizedError {
public:
    FileError(QString fileName, QString reason)
        : fileName_(std::move(fileName)), reason_(std::move(reason)) {}

    QString fileName() const { return fileName_; }
    QString reason() const { return reason_; }
    // "Ошибка файла: <name>: <reason>"
    QString description() const override;

private:
    QString fileName_;
    QString reason_;
};

}  // namespace kestrova
