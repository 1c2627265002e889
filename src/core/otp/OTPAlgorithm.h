#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kestrova {

// The HMAC hash of an account, in the order pickers list them.
enum class OTPAlgorithm { SHA1, SHA256, SHA512 };

inline constexpr std::array<OTPAlgorithm, 3> allOTPAlgorithms{
    OTPAlgorithm::SHA1, OTPAlgorithm::SHA256, OTPAlgorithm::SHA512};

// "SHA1", "SHA256" or "SHA512": the only text form, stored, exchanged and shown.
QString nameOf(OTPAlgorithm algorithm);
// Exact and case-sensitive: anything but the three names gives no value.
std::optional<OTPAlgorithm> otpAlgorithmNamed(const QString& text);

}  // namespace kestrova
