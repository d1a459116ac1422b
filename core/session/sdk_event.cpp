/*
 * Maps each event kind to the code and display text that the Python event callable receives; only
 * Message and UserDefTruncated use the event's text.
 */
#include "session/sdk_event.hpp"

namespace sdk_core::session {

std::string SdkEvent::code() const {
    switch (kind_) {
        case Kind::LoggedIn:
            return "200";
        case Kind::LoginFailed:
            return "303";
        case Kind::LogoutAttempt:
            // LogoutAttempt has no code: event_listener never forwards it.
            return "";
        case Kind::Connected:
            return "100";
        case Kind::Disconnect:
            return "300";
        case Kind::ManualDisconnect:
            return "302";
        case Kind::PongMissed:
            return "301";
        case Kind::Error:
            return "500";
        case Kind::Message:
            return "201";
        case Kind::UserDefTruncated:
            return "400";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string SdkEvent::fmt_display() const {
    switch (kind_) {
        case Kind::LoggedIn:
            return "logged in";
        case Kind::LoginFailed:
            return "login failed";
        case Kind::LogoutAttempt:
            return "logout attempt";
        case Kind::Connected:
            return "connected";
        case Kind::Disconnect:
            return "disconnect";
        case Kind::ManualDisconnect:
            return "manual disconnect";
        case Kind::PongMissed:
            return "pong missed";
        case Kind::Error:
            return "error";
        case Kind::Message:
            return text_;
        case Kind::UserDefTruncated:
            // Puts the field as the caller gave it, before truncation, inside a fixed Chinese
            // notice about the length limit.
            return "[委託單資訊] 自訂欄位長度超過10位元，您的文字[" + text_ +
                   "]，系統將進行自動截取；請檢視自訂欄位的長度。";
    }
    return "";
}

}  // namespace sdk_core::session
