#include "transport/trust_store.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sdk_core::transport {

namespace {

std::string openssl_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "no certificate found";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

}  // namespace

std::optional<std::string> load_trusted_roots(SSL_CTX* context) {
    const char* path = std::getenv("SSL_CERT_FILE");
    if (path == nullptr) {
        // The system's own store stands in for the platform's root store.
        if (SSL_CTX_set_default_verify_paths(context) != 1) return "could not load the system trust store";
        return std::nullopt;
    }
    const std::string prefix = std::string("Could not load PEM file \"") + path + "\": ";
    // The mode goes to fopen as it is: "e" opens the file close-on-exec, as every descriptor of ours.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path, "re"), &BIO_free);
    if (!bio) {
        ERR_clear_error();
        return prefix + std::strerror(errno);
    }
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return prefix + openssl_error_text();
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        const int ok = X509_STORE_add_cert(store, cert);
        X509_free(cert);
        if (ok != 1) {
            X509_STORE_free(store);
            return prefix + openssl_error_text();
        }
        ++added;
    }
    ERR_clear_error();  // the end of the file reads as an error
    if (added == 0) {
        X509_STORE_free(store);
        return prefix + "no certificate found";
    }
    SSL_CTX_set_cert_store(context, store);  // the context owns it now
    return std::nullopt;
}

}  // namespace sdk_core::transport
