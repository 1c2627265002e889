/*
 * Declares the errors of Base32 decoding, code generation and otpauth parsing. Each carries a
 * code, compares by value and gives its message through the overridden description().
 * Base32Error's constructor is private, so it is built only by its two factories: invalidCharacter
 * always carries a character and emptySecret an empty one.
 */
#pragma once

#include "core/errors/LocalizedError.h"

namespace kestrova {

class Base32Error : public LocalizedError {
public:
    enum class Code { invalidCharacter, emptySecret };

    // Takes the character by value and moves it into the error.
    static Base32Error invalidCharacter(QString character) {
        return Base32Error(Code::invalidCharacter, std::move(character));
    }
    static Base32Error emptySecret() { return Base32Error(Code::emptySecret, {}); }

    Code code() const { return code_; }
    // The offending user-perceived character, upper-cased; empty for emptySecret.
    QString character() const { return character_; }
    QString description() const override;
    // Two invalidCharacter errors are equal only when their characters match too.
    bool operator==(const Base32Error& other) const {
        return code_ == other.code_ && character_ == other.character_;
    }

private:
    // Private so that code and character stay paired as the factories set them.
    Base32Error(Code code, QString character) : code_(code), character_(std::move(character)) {}
    Code code_;
    QString character_;
};

// Thrown by TOTPGenerator::generate for digits outside 6 to 10, a period below 1, or an invalid or
// pre-1970 instant.
class TOTPError : public LocalizedError {
public:
    // invalidTime: an instant before 1970, which has no counter.
    enum class Code { invalidDigits, invalidPeriod, invalidTime };

    explicit TOTPError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const TOTPError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

// Why an otpauth link could not become an account.
class OTPAuthError : public LocalizedError {
public:
    enum class Code {
        malformedURI,
        unsupportedType,
        missingSecret,
        missingLabel,
        invalidAlgorithm
    };

    // Explicit, so a bare Code never converts into an error.
    explicit OTPAuthError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const OTPAuthError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

}  // namespace kestrova
