#pragma once
// The roots that the trading connection trusts: the certificates of the PEM file named by
// SSL_CERT_FILE when it is set (and only those), otherwise the system's default store.
#include <openssl/ssl.h>

#include <optional>
#include <string>

namespace sdk_core::transport {

// Fills the context's verification store; an error text ("Could not load PEM file ...") when the
// named file cannot be read or holds no certificate.
std::optional<std::string> load_trusted_roots(SSL_CTX* context);

}  // namespace sdk_core::transport
