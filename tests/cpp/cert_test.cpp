// The client certificate: PKCS#12 loading with its failure kinds, the subject, serial and
// validity read from it, and the SHA-1 RSA signature.
#include "cert/cert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "test_certs.hpp"

namespace cert_test {
namespace {

namespace fs = std::filesystem;
using sdk_core::cert::Cert;
using Kind = sdk_core::domain::CertError::Kind;
using namespace std::chrono;

fs::path certs() { return qev_test::test_certs_dir(); }

std::shared_ptr<const Cert> load_ok(const fs::path& path, const std::string& password) {
    auto r = Cert::load(path.string(), password);
    if (!r) ADD_FAILURE() << path << ": " << r.error().debug();
    return r ? *r : nullptr;
}

class CertTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(certs().empty()) << "test certificates could not be made"; }
};

TEST_F(CertTest, LoadsModernAndLegacyFiles) {
    struct Case {
        const char* file;
        const char* password;
    };
    const Case cases[] = {
        {"client.p12", "secret"},
        {"client_legacy.p12", "secret"},  // RC2-40 certificate bags, 3DES key
        {"client_idpass.p12", "A123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto cert = load_ok(certs() / c.file, c.password);
        ASSERT_TRUE(cert);
        EXPECT_EQ(cert->subject(), "CN=A123456789,O=Dorvi Test,C=TW");
        EXPECT_EQ(cert->serial_text(), "1");
        EXPECT_EQ(cert->not_after(), sys_days{2049y / December / 31} + 15h + 59min + 59s);
        EXPECT_EQ(cert->sign("A123456789").size(), 344u);
    }
}

TEST_F(CertTest, LoadFailuresHaveTheirKinds) {
    std::ofstream(certs() / "empty.p12").flush();
    struct Case {
        fs::path path;
        const char* password;
        Kind kind;
    };
    const Case cases[] = {
        {certs() / "missing.p12", "secret", Kind::CertFileOpenFail},
        {certs() / "not_pkcs12.pem", "secret", Kind::CertFileReadError},
        {certs() / "empty.p12", "secret", Kind::CertFileReadError},
        {certs(), "secret", Kind::CertFileReadError},      // a directory opens but cannot be read
        {"/dev/zero", "secret", Kind::CertFileReadError},  // endless: not a regular file
        {certs() / "client.p12", "wrong", Kind::KeyError},
        {certs() / "client.p12", "", Kind::KeyError},
        {certs() / "client_legacy.p12", "wrong", Kind::KeyError},
        {certs() / "cert_only.p12", "secret", Kind::PasswordError},     // contents open, no key bag
        {certs() / "ec.p12", "secret", Kind::PrivateKeyGenerateError},  // not an RSA key
        {certs() / "key_only.p12", "secret", Kind::CertFileReadError},  // no certificate bag
        {certs() / "serial9.p12", "secret", Kind::CertFileReadError},   // serial longer than 8 octets
    };
    for (const auto& c : cases) {
        auto r = Cert::load(c.path.string(), c.password);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().kind(), c.kind) << c.path << ": " << r.error().debug();
    }
    auto missing = Cert::load((certs() / "missing.p12").string(), "secret");
    EXPECT_EQ(missing.error().display(), "The cert file location my be wrong No such file or directory");
}

// A copy of client.p12 followed by `padding` zero bytes (the PKCS#12 reader ignores what follows).
fs::path padded_p12(const std::string& name, std::size_t padding) {
    const fs::path path = certs() / fmt::format("{}-{}.p12", name, ::getpid());
    fs::copy_file(certs() / "client.p12", path, fs::copy_options::overwrite_existing);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(padding, '\0');
    return path;
}

// Only a regular file below 1 MiB, named by the whole path, is read. Each refusal is the error of
// an unreadable file.
TEST_F(CertTest, PathsThatAreNotASmallRegularFileAreRefused) {
    const std::string p12 = (certs() / "client.p12").string();
    const fs::path small = padded_p12("padded-small", 64 * 1024);
    const fs::path large = padded_p12("padded-large", 1024 * 1024);
    struct Case {
        const char* name;
        std::string path;
        bool loads;
    };
    const Case cases[] = {
        {"trailing bytes, well below the limit", small.string(), true},
        {"a NUL and more after the path of a good file", p12 + std::string("\0junk", 5), false},
        {"a good file grown past the limit", large.string(), false},
        {"an endless device", "/dev/urandom", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Cert::load(c.path, "secret");
        if (c.loads) {
            EXPECT_TRUE(r) << r.error().debug();
            continue;
        }
        EXPECT_FALSE(r);
        if (!r) {
            EXPECT_EQ(r.error().kind(), Kind::CertFileReadError) << r.error().debug();
        }
    }
    fs::remove(small);
    fs::remove(large);
}

// Opening a FIFO for reading waits for a writer, for ever if none comes: the load must not wait.
TEST_F(CertTest, FifoIsRefusedWithoutWaitingForAWriter) {
    const fs::path fifo = certs() / fmt::format("fifo-{}.p12", ::getpid());
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::promise<std::optional<Kind>> outcome;
    auto loaded = outcome.get_future();
    std::thread loader([&] {
        auto r = Cert::load(fifo.string(), "secret");
        outcome.set_value(r ? std::nullopt : std::optional<Kind>(r.error().kind()));
    });
    // Only a guard against a hang: a load that waits is let go by a writer that comes and goes.
    const bool waited = loaded.wait_for(30s) == std::future_status::timeout;
    if (waited) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    loader.join();
    fs::remove(fifo);
    EXPECT_FALSE(waited) << "the load waited for a writer";
    EXPECT_EQ(loaded.get(), Kind::CertFileReadError);
}

// The client key and certificate of the test files packed part by part: the certificate in a part
// encrypted under `cert_part`, the key bag shrouded under `key_bag` in a plain part, or in one
// encrypted under `key_part` when given; a MAC under `mac` when given.
fs::path write_parts_p12(const std::string& file, const char* cert_part, const char* key_bag, const char* key_part,
                         const char* mac) {
    FILE* in = std::fopen((certs() / "client.key").c_str(), "r");
    EVP_PKEY* key = in ? PEM_read_PrivateKey(in, nullptr, nullptr, nullptr) : nullptr;
    if (in) std::fclose(in);
    in = std::fopen((certs() / "client.pem").c_str(), "r");
    X509* x = in ? PEM_read_X509(in, nullptr, nullptr, nullptr) : nullptr;
    if (in) std::fclose(in);
    STACK_OF(PKCS12_SAFEBAG)* cert_bags = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* key_bags = nullptr;
    STACK_OF(PKCS7)* parts = nullptr;
    PKCS12* p12 = nullptr;
    const bool made =
        key && x && PKCS12_add_cert(&cert_bags, x) &&
        PKCS12_add_key(&key_bags, key, 0, PKCS12_DEFAULT_ITER, NID_aes_256_cbc, key_bag) &&
        PKCS12_add_safe(&parts, cert_bags, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, cert_part) &&
        PKCS12_add_safe(&parts, key_bags, key_part ? NID_aes_256_cbc : -1, PKCS12_DEFAULT_ITER, key_part) &&
        (p12 = PKCS12_add_safes(parts, 0)) != nullptr &&
        (!mac || PKCS12_set_mac(p12, mac, -1, nullptr, 0, PKCS12_DEFAULT_ITER, nullptr) == 1);
    const fs::path path = certs() / fmt::format("{}-{}.p12", file, ::getpid());
    FILE* out = made ? std::fopen(path.c_str(), "wb") : nullptr;
    const bool written = out && i2d_PKCS12_fp(out, p12) == 1;
    if (out) std::fclose(out);
    PKCS12_free(p12);
    sk_PKCS7_pop_free(parts, PKCS7_free);
    sk_PKCS12_SAFEBAG_pop_free(key_bags, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(cert_bags, PKCS12_SAFEBAG_free);
    X509_free(x);
    EVP_PKEY_free(key);
    EXPECT_TRUE(written) << file;
    return path;
}

// Which part the password fails to open decides the failure: the key's part a key error, a key bag
// that does not open in readable contents or the certificate's part after the key opened a
// password error.
TEST_F(CertTest, PartsThatThePasswordDoesNotOpen) {
    struct Case {
        const char* file;
        const char *cert_part, *key_bag, *key_part, *mac;
        std::optional<Kind> kind;
    };
    const Case cases[] = {
        {"parts-all", "secret", "secret", "secret", "secret", std::nullopt},
        {"parts-cert", "other", "secret", nullptr, "secret", Kind::PasswordError},
        {"parts-cert-nomac", "other", "secret", nullptr, nullptr, Kind::PasswordError},
        {"parts-keybag", "secret", "other", nullptr, "secret", Kind::PasswordError},
        {"parts-keypart", "secret", "secret", "other", "secret", Kind::KeyError},
        {"parts-nomac-none", "other", "other", "other", nullptr, Kind::KeyError},
    };
    for (const auto& c : cases) {
        const fs::path path = write_parts_p12(c.file, c.cert_part, c.key_bag, c.key_part, c.mac);
        auto r = Cert::load(path.string(), "secret");
        fs::remove(path);
        if (!c.kind) {
            ASSERT_TRUE(r) << c.file << ": " << r.error().debug();
            EXPECT_EQ((*r)->serial_text(), "1");
            continue;
        }
        ASSERT_FALSE(r) << c.file;
        EXPECT_EQ(r.error().kind(), *c.kind) << c.file << ": " << r.error().debug();
    }
}

TEST_F(CertTest, SerialTextOfTheFiles) {
    EXPECT_EQ(load_ok(certs() / "serial8.p12", "secret")->serial_text(), "72623859790382856");  // 01..08
    EXPECT_EQ(load_ok(certs() / "serial_max.p12", "secret")->serial_text(), "18446744073709551615");
}

TEST(CertSerial, ContentOctetsReadBigEndianUnsigned) {
    using Octets = std::vector<std::uint8_t>;
    struct Case {
        Octets octets;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{0x01}, "1"},
        {{0x00}, "0"},
        {{0x00, 0xFF}, "255"},
        {{0x03, 0xE8}, "1000"},
        {{0x80}, "128"},  // a negative serial reads as unsigned
        {Octets(8, 0xFF), "18446744073709551615"},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},  // sign pad dropped
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}, std::nullopt},
        {Octets(10, 0x00), std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sdk_core::cert::serial_decimal(c.octets), c.text) << c.octets.size();
}

TEST_F(CertTest, SubjectMatchIsACaseSensitiveSubstring) {
    auto client = load_ok(certs() / "client.p12", "secret");
    auto other = load_ok(certs() / "other_subject.p12", "secret");
    auto multi = load_ok(certs() / "multi_rdn.p12", "secret");
    ASSERT_TRUE(client && other && multi);
    EXPECT_EQ(multi->subject(), "CN=A123456789X+OU=Desk,O=Dorvi\\, Ltd,C=TW");
    struct Case {
        const Cert* cert;
        const char* id;
        bool matches;
    };
    const Case cases[] = {
        {client.get(), "A123456789", true},  {client.get(), "A12345", true},       {client.get(), "a123456789", false},
        {client.get(), "B987654321", false}, {client.get(), "A1234567890", false}, {other.get(), "A123456789", false},
        {other.get(), "B987654321", true},   {multi.get(), "A123456789", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cert->subject_matches(c.id), c.matches) << c.cert->subject() << " " << c.id;
}

TEST_F(CertTest, ExpiredCertificateKeepsItsNotAfter) {
    auto cert = load_ok(certs() / "expired.p12", "secret");
    ASSERT_TRUE(cert);
    const auto expected = sys_days{2021y / March / 31} + 15h + 59min + 59s;
    EXPECT_EQ(cert->not_after(), expected);
    EXPECT_EQ(sdk_core::cert::expiry_text(cert->not_after()), "2021-03-31 23:59:59 +08:00");
}

TEST(CertExpiry, TextIsAtPlusEightHours) {
    struct Case {
        system_clock::time_point when;
        const char* text;
    };
    const Case cases[] = {
        {sys_days{2025y / March / 31} + 15h + 59min + 59s, "2025-03-31 23:59:59 +08:00"},
        {sys_days{2025y / December / 31} + 16h, "2026-01-01 00:00:00 +08:00"},
        {sys_days{2049y / December / 31} + 15h + 59min + 59s, "2049-12-31 23:59:59 +08:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(sdk_core::cert::expiry_text(c.when), c.text);
}

// A fixed key, written into a PKCS#12 file by the test itself.
constexpr const char* kFixedKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvgIBADANBgkqhkiG9w0BAQEFAASCBKgwggSkAgEAAoIBAQCP5+2Vq+CjyPYC\n"
    "tf8JPzLOrUvNTpqJwF5Dniq6QxMGQcGRsK6EMHBVzUrIBcUrCSjpRVBsY/RqjuDb\n"
    "RFf1CnLbL18aokXRf0h+Em3vNWoGnKEOxdLEH6KL55jKIHY8tFUVVA8q+Lg2zJKv\n"
    "rEin51pFidNVo1qReuDirdmdT4zXYWsE5s11ZqaoFvNBiutgBYwayRswM/AWVoYx\n"
    "eXCEiNQYrXPZmCxo36fUJUNX+RzxX4Q7zVa91u4N2ttWwFayidAWzGPOwoOvYUPX\n"
    "Zi6Js35mpTS/5uNFoCUzMh3/TeL15c+o71JY6R5ftON9c2u95/wO+UJNRxW7FeeD\n"
    "I+x1G3MnAgMBAAECggEAQEz2JIgRzq1Xe3ud0yBpj97wPXMPa1jI5fbRCbw5znRo\n"
    "TTSArjFEqJob/YdSg/nKTX06w8vf5RMlluQRVz0NeDHREYILp2Hz3t1WQOoBj6XB\n"
    "82tiU179Tv0zkLFzk4lScT7HrkBHc7jyHEvjhR7Df8nnY98jc1jQDol28KsgeAX0\n"
    "LTnmvK0fEe4Se1kXyZ0MzkeZn5bksbbr2zD112OFwLbQEtPdIM82FxtGEomrqEPn\n"
    "VzdK++Yi0KsaxX4quiT9SfuBitrbC1VsZrC1ovNgOugelPrrD0wdX/2xVrZfQ9XV\n"
    "P36Uf4L0mk9nRzqpmEA72wmbjZkgUa6CQJOXupz58QKBgQDLgNIFNE82mHMNSF8V\n"
    "sCYoctgbAGAKPpqtppZzbwMTq6BOoPD84BbX9WeIs6NDOqwfYOdTKugOmI1watJ/\n"
    "w3EkbQhxojYwOEaHRYGDkEM6bHovud+bvobdjc2SUsLiSmqywWWXmSxuT0NxQnEg\n"
    "W0ziHHRv0rXepNxHN/EhU/0aVwKBgQC1B1tKy5yb1jq9dohbFezbc2pJEpgK2f85\n"
    "pQpT8DrROwu7JKSUttJk7MX/X8lGfzJMT320n0WEwYnvf9rm9/sYtnBcwT1Nb5dD\n"
    "AVq22555jiN4jMMWC6C5dpY6hG6pLUY9ZEWq8UHZ5bhnv16fIHJsXr4GhfGMvC7H\n"
    "GolnRUmLsQKBgQCN9XYMZVogtqYDjQmvYmqr6rkv1MoqO1PBcSUgrz8ROLciQoj5\n"
    "jgTBb5JivRVVr5ckaH/V92dbzzVTR2FB+P9zLpAmXMa6SneAo47eTQNovQVbR6lh\n"
    "xr3jzaiquwrxuoHF4r1QzGw/IxHj7zplHOt8C+d5nh56iryS/cY6vpEgDwKBgQCY\n"
    "8Tsu6PFKM+dytJclJVP0YAE29U+hM2ZPBGHCYt6+cL1LgfzOa9s7S1NIm1uIhOQw\n"
    "1qPkmv931q+7uXBu3Km2ykQKCXTKXHIWOSmz/b5ZAj5zlbEoifBjYI4xqDt6EPcb\n"
    "3QCDGMtC1bNDa8n8dMRXTIANMNLPzRlUO9ZEeqRVMQKBgExLmG+9ZLmlHEcM6VE5\n"
    "8y5iLmiZoRJVE+NDxaaM7M6D+QIBa2wsqu4hNEtxIB+om4dqD+F1yb34GKBA84vh\n"
    "Alshm7Ry6NTlsR+vVVZsyG6PUEgZhJf/hw/5rlkeCSsGv8r9HhLYZEEXacJrL6ww\n"
    "Mf9E1o+BcBYV2SrQcldg65w0\n"
    "-----END PRIVATE KEY-----\n";

struct EvpKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

KeyPtr fixed_key() {
    BIO* bio = BIO_new_mem_buf(kFixedKey, -1);
    KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

// A self-signed certificate for the key, packed as PKCS#12 with the password "kat".
fs::path write_fixed_p12(EVP_PKEY* key, const fs::path& dir) {
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1000);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("A123456789"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key);
    X509_sign(x, key, EVP_sha256());
    PKCS12* p12 = PKCS12_create("kat", "kat", key, x, nullptr, 0, 0, 0, 0, 0);
    const fs::path path = dir / fmt::format("kat-{}.p12", ::getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    i2d_PKCS12_fp(f, p12);
    std::fclose(f);
    PKCS12_free(p12);
    X509_free(x);
    return path;
}

bool verifies(EVP_PKEY* key, const std::string& text, const std::string& base64) {
    std::string sig(base64.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(sig.data()),
                            reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    if (n < 0) return false;
    n -= static_cast<int>(base64.size() - base64.find_last_not_of('=') - 1);  // padding decodes as zeros
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), static_cast<std::size_t>(n),
                         reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

TEST_F(CertTest, SignatureKnownAnswer) {
    KeyPtr key = fixed_key();
    ASSERT_TRUE(key);
    const fs::path path = write_fixed_p12(key.get(), certs());
    auto cert = load_ok(path, "kat");
    fs::remove(path);
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->serial_text(), "1000");

    // Expected values made with `openssl dgst -sha1 -sign` over the same bytes.
    struct Case {
        std::string text;
        const char* base64;
    };
    const Case cases[] = {
        {"A123456789",
         "eo8pjJfOEObpxg0NqHA2cis44g9BPJ1OHm0lNb/2JUZgRtUBug3rFXkiFGem9IrBxSnX69mmbadVigQT+jfvtYeRxfWrYMspFjfh967JHs70/"
         "j9rxcVtM6NqxQ/X8dmpkgs2OPh83GZCPpe0kihdYlFEm21reNXox+/"
         "ukkvDW6osuKaxabIvbOQv3v+p8OSy0FkZsvdmBf3CkFv3fFtMMgzWotQ"
         "K9cFwEpfpiu8msyYalylBrCOGFBY8Yz1jRWknULb9ne/H02KmMsUSo6n/"
         "92sWB03aYATS75OQMfNut0MdUjalZpI04eKfUdR0G4ox4xsBiGZ78ZH3/"
         "H5SNJjTZA=="},
        {"",
         "Qo089EapP/ye62zSlWLcJ+N9B3iK2iWay+kz87gYkVwMbiNEj+L0HDvf8LAUL/"
         "vE4TUolKVg+BzzbWhKXSGSgAcGmnSid3QNc3CecX0YpyBBZkvs"
         "DPUHZe+OTD22JHbzLmk4gmuAA5VPYIjD7rsjfU9mqCR3i0wXaOl4M2wWTBBma1WfBV93/54/"
         "GBcLZVZqepNog1ckpyJmByRup13Sp6DsjlxWcaG"
         "CDQkWP+NB4mporOu0HmKJHg6r680v0wDaqX9jz3g1029RSDT9cSFSULfLziNo8zFB/GA4a6HDjJR8Yn+QzxgEdS5EdFmRTHDSmKPqhFjE/"
         "+bPft0"
         "pKlRZfQ=="},
    };
    for (const auto& c : cases) {
        const std::string signature = cert->sign(c.text);
        EXPECT_EQ(signature, c.base64) << "text: " << c.text;
        EXPECT_EQ(cert->sign(c.text), signature);
        EXPECT_TRUE(verifies(key.get(), c.text, signature));
        EXPECT_FALSE(verifies(key.get(), c.text + "x", signature));
    }
    // UTF-8 bytes are signed as they are.
    EXPECT_TRUE(verifies(key.get(), "身分證", cert->sign("身分證")));
}

TEST_F(CertTest, SigningFromManyThreadsAgrees) {
    auto cert = load_ok(certs() / "client.p12", "secret");
    ASSERT_TRUE(cert);
    const std::string expected = cert->sign("A123456789");
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) mismatches[t] += cert->sign("A123456789") != expected;
        });
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace cert_test
