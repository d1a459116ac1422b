#pragma once
// Connection and login events of one SDK core, with the codes and texts that reach the Python
// event callable.
#include <string>

namespace sdk_core::session {

class SdkEvent {
public:
    enum class Kind {
        LoggedIn,
        LoginFailed,
        LogoutAttempt,
        Connected,
        Disconnect,
        ManualDisconnect,
        PongMissed,
        Error,
        Message,
        UserDefTruncated,
    };

    static SdkEvent logged_in() { return SdkEvent(Kind::LoggedIn); }
    static SdkEvent login_failed() { return SdkEvent(Kind::LoginFailed); }
    static SdkEvent logout_attempt() { return SdkEvent(Kind::LogoutAttempt); }
    static SdkEvent connected() { return SdkEvent(Kind::Connected); }
    static SdkEvent disconnect() { return SdkEvent(Kind::Disconnect); }
    static SdkEvent manual_disconnect() { return SdkEvent(Kind::ManualDisconnect); }
    static SdkEvent pong_missed() { return SdkEvent(Kind::PongMissed); }
    static SdkEvent error() { return SdkEvent(Kind::Error); }
    static SdkEvent message(std::string text) { return SdkEvent(Kind::Message, std::move(text)); }
    // The user-defined field as the caller gave it, before it was cut to 10 bytes.
    static SdkEvent user_def_truncated(std::string text) { return SdkEvent(Kind::UserDefTruncated, std::move(text)); }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }

    // "200", "303", ...; empty for LogoutAttempt.
    std::string code() const;
    // "logged in", "connected", the message itself, ...
    std::string fmt_display() const;

private:
    explicit SdkEvent(Kind k, std::string text = {}) : kind_(k), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

}  // namespace sdk_core::session
