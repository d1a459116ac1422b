#include "cert/cert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "logging/logging.hpp"
#include "runtime/fork_gate.hpp"
#include "schema/secret_text.hpp"

namespace sdk_core::cert {

namespace {

constexpr std::string_view log_target = "sdk_core::cert";

// A PKCS#12 file is a few kilobytes; anything this large is not one.
constexpr std::size_t max_file_size = 1u << 20;

// SHA-1 DigestInfo with the 11 bytes of PKCS#1 v1.5 padding overhead.
constexpr int min_modulus_bytes = 46;

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

void free_pkcs7_stack(STACK_OF(PKCS7) * s) { sk_PKCS7_pop_free(s, PKCS7_free); }
void free_bag_stack(STACK_OF(PKCS12_SAFEBAG) * s) { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }

using Pkcs12Ptr = Owned<PKCS12, PKCS12_free>;
using Pkcs7Stack = Owned<STACK_OF(PKCS7), free_pkcs7_stack>;
using BagStack = Owned<STACK_OF(PKCS12_SAFEBAG), free_bag_stack>;
using P8Ptr = Owned<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;
using KeyPtr = Owned<EVP_PKEY, EVP_PKEY_free>;
using X509Ptr = Owned<X509, X509_free>;
using MdPtr = Owned<EVP_MD, EVP_MD_free>;
using MdCtxPtr = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using BioPtr = Owned<BIO, BIO_free_all>;

// File bytes hold the encrypted key; they are wiped whatever the outcome.
struct FileBytes {
    std::vector<unsigned char> bytes;
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { OPENSSL_cleanse(bytes.data(), bytes.capacity()); }
};

std::string openssl_errors() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

// Legacy files (RC2/3DES bags) need the "legacy" provider; loading any provider explicitly turns
// the implicit default off, so both are loaded. Once per process; true when legacy is available.
bool load_legacy_providers() {
    static std::once_flag once;
    static bool loaded = false;
    // Held for the life of the process.
    static OSSL_PROVIDER* legacy = nullptr;
    static OSSL_PROVIDER* dflt = nullptr;
    std::call_once(once, [] {
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        dflt = OSSL_PROVIDER_load(nullptr, "default");
        loaded = legacy != nullptr && dflt != nullptr;
        if (!loaded) logging::warn(log_target, "legacy PKCS#12 algorithms unavailable: {}", openssl_errors());
        ERR_clear_error();
    });
    return loaded;
}

// The DER content octets of an INTEGER, sign pad included.
std::vector<std::uint8_t> integer_content(const ASN1_INTEGER* value) {
    const int n = i2d_ASN1_INTEGER(value, nullptr);
    if (n <= 2) return {};
    std::vector<std::uint8_t> der(static_cast<std::size_t>(n));
    unsigned char* out = der.data();
    i2d_ASN1_INTEGER(value, &out);
    const unsigned char* p = der.data();
    long length = 0;
    int tag = 0, cls = 0;
    if (ASN1_get_object(&p, &length, &tag, &cls, n) & 0x80) return {};
    const auto offset = static_cast<std::size_t>(p - der.data());
    if (offset + static_cast<std::size_t>(length) > der.size()) return {};
    return {der.begin() + static_cast<std::ptrdiff_t>(offset),
            der.begin() + static_cast<std::ptrdiff_t>(offset + static_cast<std::size_t>(length))};
}

std::optional<std::string> rfc4514(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return std::nullopt;
    // RFC 2253 order and escaping, but UTF-8 left as it is rather than hex-escaped.
    const unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    if (X509_NAME_print_ex(bio.get(), name, 0, flags) < 0) return std::nullopt;
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::optional<std::chrono::system_clock::time_point> to_time_point(const ASN1_TIME* t) {
    std::tm tm{};
    if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return std::nullopt;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Signing draws from OpenSSL's random generator (RSA blinding) and takes its locks; an order is
// signed on its caller's thread, which has let go of the interpreter lock: a fork waits for it.
std::string sign_with(EVP_PKEY* key, const EVP_MD* md, std::string_view text) {
    const runtime::ForkGateSection section;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    std::size_t length = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    std::string signature(length, '\0');
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
        logging::error(log_target, "signing failed: {}", openssl_errors());
        return {};
    }
    std::string out(4 * ((length + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(signature.data()), static_cast<int>(length));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

struct Cert::Impl {
    KeyPtr key;
    MdPtr sha1;
    X509Ptr certificate;
    std::string subject;
    std::string serial;
    std::chrono::system_clock::time_point not_after;
};

namespace {

using domain::CertError;
using LoadResult = boost::system::result<std::unique_ptr<Cert::Impl>, CertError>;

// Every bag of the contents, nested safe-contents bags included, in file order. The bags stay
// owned by `stacks`.
void collect_bags(const STACK_OF(PKCS12_SAFEBAG) * stack, std::vector<const PKCS12_SAFEBAG*>& out) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(stack); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(stack, i);
        if (PKCS12_SAFEBAG_get_nid(bag) == NID_safeContentsBag)
            collect_bags(PKCS12_SAFEBAG_get0_safes(bag), out);
        else
            out.push_back(bag);
    }
}

// Steps 3 to 8 of loading, on bytes already read.
LoadResult parse(const std::vector<unsigned char>& bytes, const std::string& password) {
    const unsigned char* p = bytes.data();
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
    if (!p12) return CertError::cert_file_read_error();

    // An empty password may have been stored as "no password" instead.
    const char* pass = password.c_str();
    int pass_len = static_cast<int>(password.size());
    if (PKCS12_mac_present(p12.get())) {
        if (PKCS12_verify_mac(p12.get(), pass, pass_len) != 1) {
            if (!password.empty() || PKCS12_verify_mac(p12.get(), nullptr, 0) != 1) return CertError::key_error();
            pass = nullptr;
        }
    }

    Pkcs7Stack safes(PKCS12_unpack_authsafes(p12.get()));
    if (!safes) return CertError::cert_file_read_error();
    std::vector<BagStack> stacks;
    std::vector<const PKCS12_SAFEBAG*> bags;
    // An encrypted part that the password does not open may hold the key or the certificate; which
    // of them is missing decides the failure.
    bool unreadable = false;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* content = sk_PKCS7_value(safes.get(), i);
        BagStack stack;
        switch (OBJ_obj2nid(content->type)) {
            case NID_pkcs7_data:
                stack.reset(PKCS12_unpack_p7data(content));
                if (!stack) return CertError::cert_file_read_error();
                break;
            case NID_pkcs7_encrypted:
                stack.reset(PKCS12_unpack_p7encdata(content, pass, pass ? pass_len : 0));
                if (!stack) {
                    unreadable = true;
                    continue;
                }
                break;
            default:  // enveloped contents are not used for client certificates
                continue;
        }
        collect_bags(stack.get(), bags);
        stacks.push_back(std::move(stack));
    }

    // The first key bag that yields a key.
    P8Ptr decrypted;
    const PKCS8_PRIV_KEY_INFO* key_info = nullptr;
    for (const PKCS12_SAFEBAG* bag : bags) {
        const int nid = PKCS12_SAFEBAG_get_nid(bag);
        if (nid == NID_keyBag) {
            key_info = PKCS12_SAFEBAG_get0_p8inf(bag);
        } else if (nid == NID_pkcs8ShroudedKeyBag) {
            decrypted.reset(PKCS12_decrypt_skey(bag, pass, pass ? pass_len : 0));
            key_info = decrypted.get();
        }
        if (key_info) break;
    }
    // Contents the password cannot read: a key error; contents read but no key: a password error.
    if (!key_info) return unreadable ? CertError::key_error() : CertError::password_error();

    const ASN1_OBJECT* algorithm = nullptr;
    if (PKCS8_pkey_get0(&algorithm, nullptr, nullptr, nullptr, key_info) != 1 ||
        OBJ_obj2nid(algorithm) != NID_rsaEncryption)
        return CertError::private_key_generate_error();
    auto impl = std::make_unique<Cert::Impl>();
    impl->key.reset(EVP_PKCS82PKEY(key_info));
    decrypted.reset();
    if (!impl->key || EVP_PKEY_get_size(impl->key.get()) < min_modulus_bytes)
        return CertError::private_key_generate_error();
    impl->sha1.reset(EVP_MD_fetch(nullptr, "SHA1", nullptr));
    // One trial signature proves the key usable, so sign() has no failure to report later.
    if (!impl->sha1 || sign_with(impl->key.get(), impl->sha1.get(), {}).empty())
        return CertError::private_key_generate_error();

    for (const PKCS12_SAFEBAG* bag : bags) {
        if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag) continue;
        if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate)
            impl->certificate.reset(PKCS12_SAFEBAG_get1_cert(bag));
        break;
    }
    // The key opened, but the certificates cannot be read with the password.
    if (!impl->certificate) return unreadable ? CertError::password_error() : CertError::cert_file_read_error();

    auto serial = serial_decimal(integer_content(X509_get0_serialNumber(impl->certificate.get())));
    auto subject = rfc4514(X509_get_subject_name(impl->certificate.get()));
    auto not_after = to_time_point(X509_get0_notAfter(impl->certificate.get()));
    // A serial of more than 8 octets cannot be sent in the login's second phase.
    if (!serial || !subject || !not_after) return CertError::cert_file_read_error();
    impl->serial = std::move(*serial);
    impl->subject = std::move(*subject);
    impl->not_after = *not_after;
    return impl;
}

}  // namespace

boost::system::result<std::shared_ptr<const Cert>, CertError> Cert::load(std::string path, std::string password) {
    const schema::SecretText secret(std::move(password));
    OPENSSL_cleanse(password.data(), password.capacity());  // a short text stays in place when moved

    // A NUL would cut the path short and open some other file.
    if (path.find('\0') != std::string::npos) return CertError::cert_file_read_error();
    // Plain read(2): no stdio buffer is left holding the file's bytes. O_NONBLOCK: opening a FIFO
    // must not wait for a writer; only a regular file is read (a FIFO or a device may never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return CertError::cert_file_open_fail(std::system_category().message(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uintmax_t>(status.st_size) >= max_file_size) {
        ::close(fd);
        return CertError::cert_file_read_error();
    }
    FileBytes content;
    bool read_ok = true;
    try {
        content.bytes.reserve(64 * 1024);
        for (;;) {
            if (content.bytes.size() == content.bytes.capacity()) {
                // Grown by hand so that no copy of the bytes is left behind unwiped.
                if (content.bytes.capacity() >= max_file_size) {
                    read_ok = false;
                    break;
                }
                std::vector<unsigned char> bigger;
                bigger.reserve(2 * content.bytes.capacity());
                bigger.assign(content.bytes.begin(), content.bytes.end());
                OPENSSL_cleanse(content.bytes.data(), content.bytes.capacity());
                content.bytes.swap(bigger);
            }
            const std::size_t used = content.bytes.size();
            content.bytes.resize(content.bytes.capacity());
            const ssize_t n = ::read(fd, content.bytes.data() + used, content.bytes.size() - used);
            if (n < 0 && errno == EINTR) {
                content.bytes.resize(used);
                continue;
            }
            content.bytes.resize(used + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n <= 0) {
                read_ok = n == 0;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        read_ok = false;
    }
    ::close(fd);
    if (!read_ok) return CertError::cert_file_read_error();

    ERR_clear_error();
    LoadResult parsed = parse(content.bytes, secret.reveal());
    if (!parsed && parsed.error().kind() != CertError::Kind::CertFileReadError && load_legacy_providers()) {
        ERR_clear_error();
        parsed = parse(content.bytes, secret.reveal());
    }
    if (!parsed) {
        logging::debug(log_target, "certificate not loaded: {}; {}", parsed.error().debug(), openssl_errors());
        ERR_clear_error();
        return parsed.error();
    }
    ERR_clear_error();
    return std::shared_ptr<const Cert>(new Cert(std::move(*parsed)));
}

Cert::Cert(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The last holder may be an order's thread, without the interpreter lock: freeing the key and the
// certificate takes OpenSSL's locks.
Cert::~Cert() {
    const runtime::ForkGateSection section;
    impl_.reset();
}

bool Cert::subject_matches(std::string_view personal_id) const {
    std::string needle = "CN=";
    needle += personal_id;
    return impl_->subject.find(needle) != std::string::npos;
}

std::string Cert::serial_text() const { return impl_->serial; }

std::string Cert::sign(std::string_view text) const { return sign_with(impl_->key.get(), impl_->sha1.get(), text); }

std::chrono::system_clock::time_point Cert::not_after() const { return impl_->not_after; }

const std::string& Cert::subject() const { return impl_->subject; }

std::optional<std::string> serial_decimal(std::span<const std::uint8_t> content_octets) {
    if (content_octets.size() == 9 && content_octets[0] == 0) content_octets = content_octets.subspan(1);
    if (content_octets.empty() || content_octets.size() > 8) return std::nullopt;
    std::uint64_t value = 0;
    for (const std::uint8_t octet : content_octets) value = (value << 8) | octet;
    return std::to_string(value);
}

std::string expiry_text(std::chrono::system_clock::time_point when) {
    const std::time_t shifted = std::chrono::system_clock::to_time_t(when + std::chrono::hours(8));
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} +08:00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace sdk_core::cert
