#pragma once
// Every error kind of the trading core with the text users see (display) and the text logs see
// (debug), and ErrorBox, the one container in which errors of mixed kinds travel.
//
// Each kind is a small value class: a Kind enumerator (in the documented order) plus the payload
// that variant needs, built through named factories. The texts live in tables in errors.cpp.
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/assert/source_location.hpp>
#include <boost/system/error_code.hpp>
#include <fmt/core.h>

namespace sdk_core::domain {

class CertError {
public:
    enum class Kind : std::uint8_t {
        CertFileOpenFail,
        CertFileReadError,
        KeyError,
        PasswordError,
        PrivateKeyGenerateError,
        CertExpiredError,
        SubjectNotMatchError,
    };

    // CertFileReadError: only so that result<T, CertError>::error() can be asked of a success.
    CertError() : CertError(Kind::CertFileReadError) {}

    static CertError cert_file_open_fail(std::string reason) { return {Kind::CertFileOpenFail, std::move(reason)}; }
    static CertError cert_file_read_error() { return {Kind::CertFileReadError}; }
    static CertError key_error() { return {Kind::KeyError}; }
    static CertError password_error() { return {Kind::PasswordError}; }
    static CertError private_key_generate_error() { return {Kind::PrivateKeyGenerateError}; }
    static CertError cert_expired_error(std::string date) { return {Kind::CertExpiredError, std::move(date)}; }
    static CertError subject_not_match_error() { return {Kind::SubjectNotMatchError}; }

    Kind kind() const { return kind_; }
    // The open failure's reason or the expiry date; empty for the other variants.
    const std::string& text() const { return text_; }

    std::string display() const;
    std::string debug() const;

private:
    CertError(Kind k, std::string text = {}) : kind_(k), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

class DmaError {
public:
    enum class Kind : std::uint8_t {
        FileOpenFail,
        DmaFileReadError,
        SubjectNotMatchError,
    };

    // DmaFileReadError: only so that result<T, DmaError>::error() can be asked of a success.
    DmaError() : DmaError(Kind::DmaFileReadError) {}

    static DmaError file_open_fail(std::string path) { return {Kind::FileOpenFail, std::move(path)}; }
    static DmaError dma_file_read_error() { return {Kind::DmaFileReadError}; }
    static DmaError subject_not_match_error() { return {Kind::SubjectNotMatchError}; }

    Kind kind() const { return kind_; }
    // The settings file's path for FileOpenFail; empty otherwise.
    const std::string& text() const { return text_; }

    std::string display() const;
    std::string debug() const;

private:
    DmaError(Kind k, std::string text = {}) : kind_(k), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

class OrderCheckError {
public:
    enum class Kind : std::uint8_t {
        ParamError,
        DateFormatError,
        DateRangeError,
        PriceFormatError,
        QuantityLessThan1Error,
        OddQuantityGreaterThan999Error,
        QuantityUnitError,
        QuantityExceedMax,
        NoPriceError,
        HavePriceError,
        ModifyPricePriceFlagMarketChangeToOtherError,
        ModifyPricePriceFlagOtherChangeToMarketError,
        ModifyPriceParamError,
        UnsupportedUndefinedError,
        FieldEmptyError,
        BatchOrderLengthTooLong,
    };

    // Only so that result<T, OrderCheckError>::error() can be asked of a success.
    OrderCheckError() : OrderCheckError(Kind::ParamError, {}) {}

    static OrderCheckError param_error(std::string param) { return {Kind::ParamError, std::move(param)}; }
    static OrderCheckError date_format_error() { return {Kind::DateFormatError, {}}; }
    static OrderCheckError date_range_error() { return {Kind::DateRangeError, {}}; }
    static OrderCheckError price_format_error(std::string price) { return {Kind::PriceFormatError, std::move(price)}; }
    static OrderCheckError quantity_less_than_1_error(std::int64_t q) { return {Kind::QuantityLessThan1Error, q}; }
    static OrderCheckError odd_quantity_greater_than_999_error(std::int64_t q) {
        return {Kind::OddQuantityGreaterThan999Error, q};
    }
    static OrderCheckError quantity_unit_error(std::int64_t q) { return {Kind::QuantityUnitError, q}; }
    static OrderCheckError quantity_exceed_max(std::int64_t q) { return {Kind::QuantityExceedMax, q}; }
    static OrderCheckError no_price_error() { return {Kind::NoPriceError, {}}; }
    static OrderCheckError have_price_error() { return {Kind::HavePriceError, {}}; }
    static OrderCheckError modify_price_price_flag_market_change_to_other_error() {
        return {Kind::ModifyPricePriceFlagMarketChangeToOtherError, {}};
    }
    static OrderCheckError modify_price_price_flag_other_change_to_market_error() {
        return {Kind::ModifyPricePriceFlagOtherChangeToMarketError, {}};
    }
    static OrderCheckError modify_price_param_error() { return {Kind::ModifyPriceParamError, {}}; }
    static OrderCheckError unsupported_undefined_error() { return {Kind::UnsupportedUndefinedError, {}}; }
    static OrderCheckError field_empty_error(std::string field_name) {
        return {Kind::FieldEmptyError, std::move(field_name)};
    }
    static OrderCheckError batch_order_length_too_long(std::uint64_t max_orders) {
        return {Kind::BatchOrderLengthTooLong, max_orders};
    }

    Kind kind() const { return kind_; }
    // ParamError / PriceFormatError `value`, FieldEmptyError `field_name`; empty otherwise.
    const std::string& text() const;
    // The refused quantity of the four quantity variants; 0 otherwise.
    std::int64_t quantity() const;
    // BatchOrderLengthTooLong's limit; 0 otherwise.
    std::uint64_t max_orders() const;

    std::string display() const;
    std::string debug() const;

private:
    using Value = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t>;
    OrderCheckError(Kind k, Value v) : kind_(k), value_(std::move(v)) {}
    Kind kind_;
    Value value_;
};

class ContractError {
public:
    enum class Kind : std::uint8_t {
        DateFormatError,
        DateOutOfRangeError,
        OrderTypeNotMatchForContractError,
        FutOptOrderTypeNotMatchForContractError,
        PriceTypeNotMatchForContractError,
        FutOptPriceTypeNotMatchForContractError,
        MultiConditionSymbolError,
        NotSupportSpreadOrderError,
        NeedTPSLOrderTypeError,
        FutOptTPSLOrderTypeError,
        WrongTPSLPriceType,
        WrongTPSLPrice,
        UnsupportedUndefinedError,
    };

    // Only so that result<T, ContractError>::error() can be asked of a success.
    ContractError() : ContractError(Kind::DateFormatError) {}

    static ContractError date_format_error() { return {Kind::DateFormatError}; }
    static ContractError date_out_of_range_error(std::string name, std::string range) {
        return {Kind::DateOutOfRangeError, std::move(name), std::move(range)};
    }
    static ContractError order_type_not_match_for_contract_error() { return {Kind::OrderTypeNotMatchForContractError}; }
    static ContractError fut_opt_order_type_not_match_for_contract_error() {
        return {Kind::FutOptOrderTypeNotMatchForContractError};
    }
    static ContractError price_type_not_match_for_contract_error() { return {Kind::PriceTypeNotMatchForContractError}; }
    static ContractError fut_opt_price_type_not_match_for_contract_error() {
        return {Kind::FutOptPriceTypeNotMatchForContractError};
    }
    static ContractError multi_condition_symbol_error() { return {Kind::MultiConditionSymbolError}; }
    static ContractError not_support_spread_order_error() { return {Kind::NotSupportSpreadOrderError}; }
    static ContractError need_tpsl_order_type_error() { return {Kind::NeedTPSLOrderTypeError}; }
    static ContractError fut_opt_tpsl_order_type_error() { return {Kind::FutOptTPSLOrderTypeError}; }
    static ContractError wrong_tpsl_price_type() { return {Kind::WrongTPSLPriceType}; }
    static ContractError wrong_tpsl_price() { return {Kind::WrongTPSLPrice}; }
    static ContractError unsupported_undefined_error() { return {Kind::UnsupportedUndefinedError}; }

    Kind kind() const { return kind_; }
    // DateOutOfRangeError's payloads; empty otherwise.
    const std::string& name() const { return name_; }
    const std::string& range() const { return range_; }

    std::string display() const;
    std::string debug() const;

private:
    ContractError(Kind k, std::string name = {}, std::string range = {})
        : kind_(k), name_(std::move(name)), range_(std::move(range)) {}
    Kind kind_;
    std::string name_;
    std::string range_;
};

class SymbolError {
public:
    enum class Kind : std::uint8_t {
        OptYearError,
        SymbolLengthError,
        OptMonthError,
        SymbolNameError,
        ExpiryDateFormatError,
        ExpiryDateError,
    };

    // Only so that result<T, SymbolError>::error() can be asked of a success.
    SymbolError() : SymbolError(Kind::SymbolLengthError) {}

    static SymbolError opt_year_error(std::string year) { return {Kind::OptYearError, std::move(year)}; }
    static SymbolError symbol_length_error() { return {Kind::SymbolLengthError}; }
    static SymbolError opt_month_error() { return {Kind::OptMonthError}; }
    static SymbolError symbol_name_error() { return {Kind::SymbolNameError}; }
    static SymbolError expiry_date_format_error() { return {Kind::ExpiryDateFormatError}; }
    static SymbolError expiry_date_error() { return {Kind::ExpiryDateError}; }

    Kind kind() const { return kind_; }
    // OptYearError's `value`; empty otherwise.
    const std::string& text() const { return text_; }

    std::string display() const;
    std::string debug() const;

private:
    SymbolError(Kind k, std::string text = {}) : kind_(k), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// A waiting call's reply did not arrive in time.
struct Timeout {
    std::string display() const;
    std::string debug() const;
};

// The connection is (or went) down while a call needs it.
struct ConnectionClosed {
    std::string display() const;
    std::string debug() const;
};

class ErrorBox;

class SdkError {
public:
    enum class Kind : std::uint8_t {
        AccountTypeError,
        ConfigUrlError,
        EmptyTargetResponseError,
        EmptyDataError,
        ResponseParseError,
        ResponseError,
        ResponseProtocalError,
        LoginError2,
        LoginError,
        NotLoginError,
        NoTradeAccountError,
        NoDmaIpError,
        TwoFactorLoginError,
        RealtimeError,
        CertError,
        OrderCheckError,
        DmaError,
        ContractError,
        MaintenanceDataFormatError,
        CanNotModifyError,
        OtherError,
    };

    // An empty OtherError: only so that result<T, SdkError>::error() can be asked of a success.
    SdkError() : SdkError(Kind::OtherError) {}

    static SdkError account_type_error() { return SdkError(Kind::AccountTypeError); }
    static SdkError config_url_error(std::string err) { return SdkError(Kind::ConfigUrlError, std::move(err)); }
    static SdkError empty_target_response_error() { return SdkError(Kind::EmptyTargetResponseError); }
    static SdkError empty_data_error() { return SdkError(Kind::EmptyDataError); }
    static SdkError response_parse_error(std::string err) { return SdkError(Kind::ResponseParseError, std::move(err)); }
    static SdkError response_error(std::string err) { return SdkError(Kind::ResponseError, std::move(err)); }
    static SdkError response_protocal_error(std::string call_id) {
        return SdkError(Kind::ResponseProtocalError, std::move(call_id));
    }
    static SdkError login_error2(std::string err) { return SdkError(Kind::LoginError2, std::move(err)); }
    static SdkError login_error() { return SdkError(Kind::LoginError); }
    static SdkError not_login_error() { return SdkError(Kind::NotLoginError); }
    static SdkError no_trade_account_error() { return SdkError(Kind::NoTradeAccountError); }
    static SdkError no_dma_ip_error() { return SdkError(Kind::NoDmaIpError); }
    static SdkError two_factor_login_error() { return SdkError(Kind::TwoFactorLoginError); }
    static SdkError realtime_error(std::string err) { return SdkError(Kind::RealtimeError, std::move(err)); }
    static SdkError cert_error(CertError e) { return SdkError(Kind::CertError, {}, std::move(e)); }
    static SdkError order_check_error(OrderCheckError e) { return SdkError(Kind::OrderCheckError, {}, std::move(e)); }
    static SdkError dma_error(DmaError e) { return SdkError(Kind::DmaError, {}, std::move(e)); }
    static SdkError contract_error(ContractError e) { return SdkError(Kind::ContractError, {}, std::move(e)); }
    static SdkError maintenance_data_format_error() { return SdkError(Kind::MaintenanceDataFormatError); }
    static SdkError can_not_modify_error() { return SdkError(Kind::CanNotModifyError); }
    static SdkError other_error(std::string err) { return SdkError(Kind::OtherError, std::move(err)); }

    // A held SdkError comes out unchanged; any other error becomes OtherError with its display text.
    static SdkError from_error(ErrorBox box);

    Kind kind() const { return kind_; }
    // `err` of the text variants, `call_id` of ResponseProtocalError; empty otherwise.
    const std::string& text() const { return text_; }
    // The wrapped error when E is the kind this variant wraps, else nullptr.
    template <class E>
    const E* inner() const {
        return std::get_if<E>(&inner_);
    }

    std::string display() const;
    std::string debug() const;

private:
    using Inner = std::variant<std::monostate, CertError, OrderCheckError, DmaError, ContractError>;
    explicit SdkError(Kind k, std::string text = {}, Inner inner = {})
        : kind_(k), text_(std::move(text)), inner_(std::move(inner)) {}
    Kind kind_;
    std::string text_;
    Inner inner_;
};

// An error raised by a library (I/O, JSON, URL, TLS, WebSocket, HTTP...): its own text and the
// texts of the errors beneath it, outermost first.
struct LibraryError {
    std::string text;
    std::vector<std::string> causes;

    const std::string& display() const { return text; }

    // what() of the exception, causes from its std::nested_exception chain.
    static LibraryError from_exception(const std::exception& e);
    static LibraryError from_error_code(const boost::system::error_code& ec);
};

// Anything with a display text can travel in a box.
template <class E>
concept Displayable = requires(const E& e) {
    { e.display() } -> std::convertible_to<std::string>;
};

// Owns exactly one error: an error kind of this file (or any other Displayable value), a
// LibraryError, or a plain message text, which displays as itself. The held error never changes,
// so copies share it (boost::system::result hands its error out by copy); an empty box displays "".
class ErrorBox {
public:
    // Implicit so that a failing step can simply `return OrderCheckError::...;`.
    template <class E>
        requires Displayable<std::remove_cvref_t<E>> && (!std::same_as<std::remove_cvref_t<E>, ErrorBox>)
    ErrorBox(E&& e) : held_(std::make_shared<Model<std::remove_cvref_t<E>>>(std::forward<E>(e))) {}

    // Explicit: a result<std::string, ErrorBox> must not confuse its value with an error.
    explicit ErrorBox(std::string message) : held_(std::make_shared<Model<std::string>>(std::move(message))) {}
    explicit ErrorBox(const char* message) : ErrorBox(std::string(message)) {}
    explicit ErrorBox(const std::exception& e) : ErrorBox(LibraryError::from_exception(e)) {}
    explicit ErrorBox(const boost::system::error_code& ec) : ErrorBox(LibraryError::from_error_code(ec)) {}

    ErrorBox() = default;
    ErrorBox(ErrorBox&&) noexcept = default;
    ErrorBox& operator=(ErrorBox&&) noexcept = default;
    ErrorBox(const ErrorBox&) = default;
    ErrorBox& operator=(const ErrorBox&) = default;
    ~ErrorBox() = default;

    // The held error's display text only; causes are never appended.
    std::string display() const { return held_ ? held_->display() : std::string{}; }
    // The chain beneath the held error (only library errors have one).
    std::vector<std::string> causes() const { return held_ ? held_->causes() : std::vector<std::string>{}; }

    template <class E>
    bool holds() const {
        return dynamic_cast<const Model<E>*>(held_.get()) != nullptr;
    }

    // Hands out the held error if it is an E, emptying the box; otherwise leaves the box untouched.
    template <class E>
    std::optional<E> take() && {
        auto* model = dynamic_cast<const Model<E>*>(held_.get());
        if (model == nullptr) return std::nullopt;
        std::optional<E> out(model->value);
        held_.reset();
        return out;
    }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual std::string display() const = 0;
        virtual std::vector<std::string> causes() const = 0;
    };
    template <class E>
    struct Model final : Concept {
        template <class A>
        explicit Model(A&& a) : value(std::forward<A>(a)) {}
        std::string display() const override {
            if constexpr (std::same_as<E, std::string>)
                return value;
            else
                return std::string(value.display());
        }
        std::vector<std::string> causes() const override {
            if constexpr (requires { value.causes; })
                return value.causes;
            else
                return {};
        }
        E value;
    };
    std::shared_ptr<const Concept> held_;
};

// What result<T, E>::value() throws for the error kinds and the box: the display text.
class ErrorException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_error_text(std::string text);

// Found through ADL by boost::system::result<T, E>::value().
template <class E>
    requires Displayable<E>
[[noreturn]] void throw_exception_from_error(const E& e, const boost::source_location&) {
    throw_error_text(std::string(e.display()));
}

}  // namespace sdk_core::domain

// fmt::format("{}", err) writes the display text.
namespace sdk_core::domain::detail {
struct DisplayFormatter : fmt::formatter<fmt::string_view> {
    template <class E>
    auto format(const E& e, fmt::format_context& ctx) const {
        const std::string text = e.display();
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(text), ctx);
    }
};
}  // namespace sdk_core::domain::detail

template <>
struct fmt::formatter<sdk_core::domain::SdkError> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::CertError> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::OrderCheckError> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::DmaError> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::ContractError> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::SymbolError> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::Timeout> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::ConnectionClosed> : sdk_core::domain::detail::DisplayFormatter {};
template <>
struct fmt::formatter<sdk_core::domain::ErrorBox> : sdk_core::domain::detail::DisplayFormatter {};
