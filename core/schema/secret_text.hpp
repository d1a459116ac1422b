#pragma once
// A text that must never reach a log: every text form prints it as <redacted>, and only a body
// writer reads it back. Its bytes are wiped when it is released or overwritten.
#include <string>
#include <string_view>
#include <utility>

#include <openssl/crypto.h>

namespace sdk_core::schema {

class SecretText {
public:
    static constexpr std::string_view mask = "<redacted>";

    SecretText() = default;
    explicit SecretText(std::string text) noexcept : text_(std::move(text)) {
        OPENSSL_cleanse(text.data(), text.capacity());  // a short text stays in place when moved
    }
    SecretText(const SecretText&) = default;
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            wipe();
            text_ = other.text_;
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe();
            text_ = std::move(other.text_);
            other.wipe();
        }
        return *this;
    }
    ~SecretText() { wipe(); }

    const std::string& reveal() const noexcept { return text_; }
    bool operator==(const SecretText&) const = default;

private:
    // The whole buffer: a moved-from short text keeps its bytes in place.
    void wipe() noexcept {
        OPENSSL_cleanse(text_.data(), text_.capacity());
        text_.clear();
    }
    std::string text_;
};

}  // namespace sdk_core::schema
