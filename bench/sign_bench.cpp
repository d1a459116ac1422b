// Cost of Cert::sign per request against a bare OpenSSL EVP sign (plus the same base64) of the
// same text with the same key, in the same run. The target is a ratio of at most 1.1.
//
//   sign_bench [file.p12 password]
// Without arguments the client certificate of the tests' PKI is used (made once and shared).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "cert/cert.hpp"
#include "test_certs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A request's joined field values, about the size the connector signs.
const std::string kText =
    "6460|0001234|1|0|2330|0|1000|0|0|41.2|A123456789|20261212|Grelm_Py_API,2.0.1|order-0001|XBFTXORD|ICPXBF|0";

std::string bare_sign(EVP_PKEY* key, const std::string& text) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t length = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    unsigned char signature[1024];
    EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key);
    EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(ctx);
    std::string out(4 * ((length + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), signature, static_cast<int>(length));
    return out;
}

template <class F>
double ns_per_op(int n, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) f();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path, password;
    if (argc == 3) {
        path = argv[1];
        password = argv[2];
    } else {
        const fs::path& dir = qev_test::test_certs_dir();
        if (dir.empty()) return 1;
        path = (dir / "client.p12").string();
        password = "secret";
    }

    auto cert = sdk_core::cert::Cert::load(path, password);
    FILE* f = std::fopen(path.c_str(), "rb");
    PKCS12* p12 = f ? d2i_PKCS12_fp(f, nullptr) : nullptr;
    if (f) std::fclose(f);
    EVP_PKEY* key = nullptr;
    X509* x509 = nullptr;
    if (!cert || !p12 || PKCS12_parse(p12, password.c_str(), &key, &x509, nullptr) != 1) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    if ((*cert)->sign(kText) != bare_sign(key, kText)) {
        std::fprintf(stderr, "signatures differ\n");
        return 1;
    }

    // Interleaved rounds; the fastest round of each stands for it (the least disturbed).
    constexpr int rounds = 7, per_round = 300;
    double cert_ns = 1e18, bare_ns = 1e18;
    ns_per_op(50, [&] { (void)(*cert)->sign(kText); });
    ns_per_op(50, [&] { (void)bare_sign(key, kText); });
    for (int r = 0; r < rounds; ++r) {
        cert_ns = std::min(cert_ns, ns_per_op(per_round, [&] { (void)(*cert)->sign(kText); }));
        bare_ns = std::min(bare_ns, ns_per_op(per_round, [&] { (void)bare_sign(key, kText); }));
    }
    std::printf("text %zu bytes, key %d bits, %d rounds of %d\n", kText.size(), EVP_PKEY_get_bits(key), rounds,
                per_round);
    std::printf("Cert::sign      %10.0f ns/op\n", cert_ns);
    std::printf("bare EVP sign   %10.0f ns/op\n", bare_ns);
    std::printf("ratio           %10.3f (target <= 1.1)\n", cert_ns / bare_ns);

    EVP_PKEY_free(key);
    X509_free(x509);
    PKCS12_free(p12);
    return 0;
}
