#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace kestrova {

// Base of every error that the user may read. description() is the Russian text shown in the
// interface; what() is its UTF-8 form, so a plain std::exception handler still has it.
class LocalizedError : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray whatCache_;
};

}  // namespace kestrova
