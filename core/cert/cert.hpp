#pragma once
// The user's signing identity: the RSA key and X.509 certificate of a PKCS#12 file. Immutable once
// loaded and shared by the SDK core and the connector; every method but load() may run on any thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"

namespace sdk_core::cert {

class Cert {
public:
    // Nothing of the file, the path or the password is kept, whatever the outcome.
    static boost::system::result<std::shared_ptr<const Cert>, domain::CertError> load(std::string path,
                                                                                      std::string password);

    // True when "CN=<personal_id>" occurs in the RFC 4514 form of the subject.
    bool subject_matches(std::string_view personal_id) const;
    // The serial number (at most 8 octets, read big-endian unsigned) in decimal.
    std::string serial_text() const;
    // Base64 of the RSASSA-PKCS1-v1_5 SHA-1 signature over the text's bytes.
    std::string sign(std::string_view text) const;
    // The end of the validity period.
    std::chrono::system_clock::time_point not_after() const;
    // The subject in its RFC 4514 form ("CN=A123456789,O=...,C=TW").
    const std::string& subject() const;

    ~Cert();
    Cert(const Cert&) = delete;
    Cert& operator=(const Cert&) = delete;

    struct Impl;

private:
    explicit Cert(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The decimal text of a serialNumber given as its DER content octets: at most 8 octets (a ninth
// that is only the sign pad of a positive value is dropped), read big-endian unsigned; more is
// refused with nullopt.
std::optional<std::string> serial_decimal(std::span<const std::uint8_t> content_octets);

// An expiry instant as users are shown it: "2025-03-31 23:59:59 +08:00".
std::string expiry_text(std::chrono::system_clock::time_point when);

}  // namespace sdk_core::cert
