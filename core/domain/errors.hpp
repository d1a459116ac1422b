#pragma once
// Every error kind of the trading core with the text users see (display) and the text logs see
// (debug), and ErrorBox, the one container in which errors of mixed kinds travel.
//
// A coded error kind is a list with one row per variant, in the documented order:
//   KIND(Enumerator, factory, Payload, texts)
// The row declares the enumerator (also the debug form's name), the factory `Class::factory(...)`
// that takes the payload, the payload (void, std::string, std::int64_t, std::uint64_t, TextPair or
// a wrapped error kind) and how the payload shows in the texts, one of
//   fixed("text")                        display text;                debug Name
//   positional("before", "after")        display before + p + after;  debug Name(p)
//   named("field", "before", "after")    display before + p + after;  debug Name { field: p }
//   hidden("field", "text")              display text;                debug Name { field: p }
//   around("f1", "f2", "between", "after")  display p1 + between + p2 + after;
//                                        debug Name { f1: p1, f2: p2 }
// (texts are read where errors.cpp expands the lists; texts shared by several rows live there).
// In the debug form a text payload is quoted, a number is bare and a wrapped error shows its own
// debug form. The class body is `QEV_CODED_ERROR(Class, LIST, default factory)`.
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

#include <fmt/core.h>
#include <boost/assert/source_location.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/system/error_code.hpp>

namespace sdk_core::domain {

// The payload of a variant that names two texts.
using TextPair = std::pair<std::string, std::string>;

namespace detail {

template <class P>
using payload_t = std::conditional_t<std::is_void_v<P>, std::monostate, P>;

// One alternative per payload type of a list.
template <class... P>
using payload_variant =
    boost::mp11::mp_rename<boost::mp11::mp_unique<boost::mp11::mp_list<payload_t<P>...>>, std::variant>;

inline const std::string no_text;

template <class Variant>
const std::string& text_of(const Variant& payload) {
    if constexpr (boost::mp11::mp_contains<Variant, std::string>::value) {
        if (const auto* text = std::get_if<std::string>(&payload)) return *text;
    }
    return no_text;
}

template <class P, class Variant>
const P* payload_if(const Variant& payload) {
    if constexpr (boost::mp11::mp_contains<Variant, P>::value)
        return std::get_if<P>(&payload);
    else
        return nullptr;
}

}  // namespace detail

#define QEV_DETAIL_ERROR_ENUMERATOR(Enumerator, factory, Payload, texts) Enumerator,
#define QEV_DETAIL_ERROR_PAYLOAD(Enumerator, factory, Payload, texts) Payload,
#define QEV_DETAIL_ERROR_FACTORY(Enumerator, factory, Payload, texts)                                  \
    template <class... Args>                                                                           \
    requires std::constructible_from<::sdk_core::domain::detail::payload_t<Payload>, Args...>          \
    static self_type factory(Args&&... args) {                                                         \
        return self_type(Kind::Enumerator,                                                             \
                         ::sdk_core::domain::detail::payload_t<Payload>(std::forward<Args>(args)...)); \
    }

// The members of a coded error kind, generated from its list.
#define QEV_CODED_ERROR(Class, KINDS, default_factory)                                                 \
public:                                                                                                \
    using self_type = Class;                                                                           \
    enum class Kind : std::uint8_t { KINDS(QEV_DETAIL_ERROR_ENUMERATOR) };                             \
    KINDS(QEV_DETAIL_ERROR_FACTORY)                                                                    \
    /* Only so that result<T, Class>::error() can be asked of a success. */                            \
    Class() : Class(default_factory()) {}                                                              \
    Kind kind() const { return kind_; }                                                                \
    /* The text payload; empty for the variants without one. */                                        \
    const std::string& text() const { return ::sdk_core::domain::detail::text_of(payload_); }          \
    /* The payload if the variant carries a P, else nullptr. */                                        \
    template <class P>                                                                                 \
    const P* payload() const {                                                                         \
        return ::sdk_core::domain::detail::payload_if<P>(payload_);                                    \
    }                                                                                                  \
    std::string display() const;                                                                       \
    std::string debug() const;                                                                         \
                                                                                                       \
private:                                                                                               \
    using Payload = ::sdk_core::domain::detail::payload_variant<KINDS(QEV_DETAIL_ERROR_PAYLOAD) void>; \
    Class(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}                   \
    Kind kind_;                                                                                        \
    Payload payload_;                                                                                  \
                                                                                                       \
public:

#define QEV_CERT_ERROR_KINDS(KIND)                                                                              \
    KIND(CertFileOpenFail, cert_file_open_fail, std::string, positional("The cert file location my be wrong ")) \
    KIND(CertFileReadError, cert_file_read_error, void, fixed(cert_file_read))                                  \
    KIND(KeyError, key_error, void, fixed("Certifivate Key error"))                                             \
    KIND(PasswordError, password_error, void, fixed("Certifivate Password wrong"))                              \
    KIND(PrivateKeyGenerateError, private_key_generate_error, void, fixed("Private Key Error"))                 \
    KIND(CertExpiredError, cert_expired_error, std::string, hidden("date", "Cert Expired"))                     \
    KIND(SubjectNotMatchError, subject_not_match_error, void, fixed(subject_not_match))

// The certificate file and its checks; the payloads are the open failure's reason and the expiry date.
class CertError {
    QEV_CODED_ERROR(CertError, QEV_CERT_ERROR_KINDS, cert_file_read_error)
};

#define QEV_DMA_ERROR_KINDS(KIND)                                                                             \
    KIND(FileOpenFail, file_open_fail, std::string, positional("The DMA settint file location my be wrong ")) \
    KIND(DmaFileReadError, dma_file_read_error, void, fixed(cert_file_read))                                  \
    KIND(SubjectNotMatchError, subject_not_match_error, void, fixed(subject_not_match))

// The password-only login's settings file; FileOpenFail carries the file's path.
class DmaError {
    QEV_CODED_ERROR(DmaError, QEV_DMA_ERROR_KINDS, dma_file_read_error)
};

#define QEV_ORDER_CHECK_ERROR_KINDS(KIND)                                                                          \
    KIND(ParamError, param_error, std::string, named("value", "Parameter ", " error, please check document"))      \
    KIND(DateFormatError, date_format_error, void, fixed(date_format))                                             \
    KIND(DateRangeError, date_range_error, void,                                                                   \
         fixed("Maximum query period is 30 days. Please adjust the parameters."))                                  \
    KIND(PriceFormatError, price_format_error, std::string, named("value", "Price should be numbers, input is "))  \
    KIND(QuantityLessThan1Error, quantity_less_than_1_error, std::int64_t,                                         \
         named("value", "Quantity must >= 1, input is "))                                                          \
    KIND(OddQuantityGreaterThan999Error, odd_quantity_greater_than_999_error, std::int64_t,                        \
         named("value", "Quantity must < 1000, input is "))                                                        \
    KIND(QuantityUnitError, quantity_unit_error, std::int64_t,                                                     \
         named("value", "Quantity must be multiply of 1000, input is "))                                           \
    KIND(QuantityExceedMax, quantity_exceed_max, std::int64_t,                                                     \
         named("value", "Quantity must small or equal to 499000, input is "))                                      \
    KIND(NoPriceError, no_price_error, void, fixed("Must Provide Price"))                                          \
    KIND(HavePriceError, have_price_error, void, fixed("Price should be empty"))                                   \
    KIND(ModifyPricePriceFlagMarketChangeToOtherError, modify_price_price_flag_market_change_to_other_error, void, \
         fixed("MarketPrice cannot change to others"))                                                             \
    KIND(ModifyPricePriceFlagOtherChangeToMarketError, modify_price_price_flag_other_change_to_market_error, void, \
         fixed("MarketPrice cannot change from others"))                                                           \
    KIND(ModifyPriceParamError, modify_price_param_error, void, fixed("Not enough parameter to modify price"))     \
    KIND(UnsupportedUndefinedError, unsupported_undefined_error, void, fixed(unsupported_undefined))               \
    KIND(FieldEmptyError, field_empty_error, std::string,                                                          \
         hidden("field_name", "Symbol should not be null and empty. Please recheck the symbol input."))            \
    KIND(BatchOrderLengthTooLong, batch_order_length_too_long, std::uint64_t,                                      \
         named("value",                                                                                            \
               "Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in "     \
               "the batch order. Max of ",                                                                         \
               " orders."))

// An order or query refused before it is sent.
class OrderCheckError {
    QEV_CODED_ERROR(OrderCheckError, QEV_ORDER_CHECK_ERROR_KINDS, param_error)

    // The refused quantity of the four quantity variants; 0 otherwise.
    std::int64_t quantity() const { return payload<std::int64_t>() ? *payload<std::int64_t>() : 0; }
    // BatchOrderLengthTooLong's limit; 0 otherwise.
    std::uint64_t max_orders() const { return payload<std::uint64_t>() ? *payload<std::uint64_t>() : 0; }
};

#define QEV_CONTRACT_ERROR_KINDS(KIND)                                                                               \
    KIND(DateFormatError, date_format_error, void, fixed(date_format))                                               \
    KIND(DateOutOfRangeError, date_out_of_range_error, TextPair,                                                     \
         around("name", "range", " only support ", "-day validity period."))                                         \
    KIND(OrderTypeNotMatchForContractError, order_type_not_match_for_contract_error, void,                           \
         fixed("智慧單僅接受 Stock、Margin、Short OrderType，請重新檢視輸入"))                                       \
    KIND(FutOptOrderTypeNotMatchForContractError, fut_opt_order_type_not_match_for_contract_error, void,             \
         fixed("智慧單僅接受 New, Close OrderType，請重新檢視輸入"))                                                 \
    KIND(PriceTypeNotMatchForContractError, price_type_not_match_for_contract_error, void,                           \
         fixed("PriceType 只支援 Limit, Market, LimitUp, LimitDown, Reference"))                                     \
    KIND(FutOptPriceTypeNotMatchForContractError, fut_opt_price_type_not_match_for_contract_error, void,             \
         fixed("PriceType 只支援 Limit, Market, RangeMarket, Reference"))                                            \
    KIND(MultiConditionSymbolError, multi_condition_symbol_error, void, fixed("多條件的 symbol 要相同"))             \
    KIND(NotSupportSpreadOrderError, not_support_spread_order_error, void,                                           \
         fixed("期貨智慧下單不支援複式委託，請重新輸入委託內容"))                                                    \
    KIND(NeedTPSLOrderTypeError, need_tpsl_order_type_error, void, fixed("現貨請填 ConditionOrderType"))             \
    KIND(FutOptTPSLOrderTypeError, fut_opt_tpsl_order_type_error, void, fixed("期貨 ConditionOrderType 請填 Close")) \
    KIND(WrongTPSLPriceType, wrong_tpsl_price_type, void, fixed("ConditionPriceType 錯誤"))                          \
    KIND(WrongTPSLPrice, wrong_tpsl_price, void, fixed("PriceType 是 Limit 的時候, price 要有值"))                   \
    KIND(UnsupportedUndefinedError, unsupported_undefined_error, void, fixed(unsupported_undefined))

// A conditional or trailing order refused before it is sent.
class ContractError {
    QEV_CODED_ERROR(ContractError, QEV_CONTRACT_ERROR_KINDS, date_format_error)

    // DateOutOfRangeError's payloads; empty otherwise.
    const std::string& name() const { return payload<TextPair>() ? payload<TextPair>()->first : detail::no_text; }
    const std::string& range() const { return payload<TextPair>() ? payload<TextPair>()->second : detail::no_text; }
};

#define QEV_SYMBOL_ERROR_KINDS(KIND)                                                                                 \
    KIND(OptYearError, opt_year_error, std::string, named("value", "Year value error, input is "))                   \
    KIND(SymbolLengthError, symbol_length_error, void, fixed("Symbol length is not long enough"))                    \
    KIND(OptMonthError, opt_month_error, void, fixed("Symbol month part error"))                                     \
    KIND(SymbolNameError, symbol_name_error, void, fixed("Symbol Name error"))                                       \
    KIND(ExpiryDateFormatError, expiry_date_format_error, void, fixed("expiry_date format error, should be YYYYMM")) \
    KIND(ExpiryDateError, expiry_date_error, void, fixed("expiry_date"))

// A futures/options symbol that does not parse.
class SymbolError {
    QEV_CODED_ERROR(SymbolError, QEV_SYMBOL_ERROR_KINDS, symbol_length_error)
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

// The wrapping variants (CertError ... ContractError) show the wrapped error alone.
#define QEV_SDK_ERROR_KINDS(KIND)                                                                                 \
    KIND(AccountTypeError, account_type_error, void, fixed("帳號類別錯誤"))                                       \
    KIND(ConfigUrlError, config_url_error, std::string, named("err", "ConfigUrl error, "))                        \
    KIND(EmptyTargetResponseError, empty_target_response_error, void, fixed("查無資料"))                          \
    KIND(EmptyDataError, empty_data_error, void, fixed("無資料"))                                                 \
    KIND(ResponseParseError, response_parse_error, std::string,                                                   \
         named("err", "回傳格式解析失敗, 原因 ", " 請洽所屬營業員"))                                              \
    KIND(ResponseError, response_error, std::string, named("err"))                                                \
    KIND(ResponseProtocalError, response_protocal_error, std::string, hidden("call_id", "call id"))               \
    KIND(LoginError2, login_error2, std::string, named("err", "Login Error, "))                                   \
    KIND(LoginError, login_error, void, fixed("Login Error"))                                                     \
    KIND(NotLoginError, not_login_error, void, fixed("Not Login Error"))                                          \
    KIND(NoTradeAccountError, no_trade_account_error, void,                                                       \
         fixed("無簽署完成API使用風險暨聲明書帳號，請與營業員聯絡"))                                              \
    KIND(NoDmaIpError, no_dma_ip_error, void, fixed("您無申請DMA權限或與申請IP不符，請與營業員聯絡"))             \
    KIND(TwoFactorLoginError, two_factor_login_error, void, fixed("Need cert file"))                              \
    KIND(RealtimeError, realtime_error, std::string, named("err", "Realtime Token error, "))                      \
    KIND(CertError, cert_error, CertError, positional())                                                          \
    KIND(OrderCheckError, order_check_error, OrderCheckError, positional())                                       \
    KIND(DmaError, dma_error, DmaError, positional())                                                             \
    KIND(ContractError, contract_error, ContractError, positional())                                              \
    KIND(MaintenanceDataFormatError, maintenance_data_format_error, void, fixed("Maintenance Data Format Error")) \
    KIND(CanNotModifyError, can_not_modify_error, void, fixed("此單無法進行刪改，請使用委託查詢此單狀態"))        \
    KIND(OtherError, other_error, std::string, named("err"))

// What every trading call fails with; `err` / `call_id` is the text payload.
class SdkError {
    QEV_CODED_ERROR(SdkError, QEV_SDK_ERROR_KINDS, other_error)

    // A held SdkError comes out unchanged; any other error becomes OtherError with its display text.
    static SdkError from_error(ErrorBox box);

    // The wrapped error when E is the kind this variant wraps, else nullptr.
    template <class E>
    const E* inner() const {
        return payload<E>();
    }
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
    requires Displayable<std::remove_cvref_t<E>> &&(!std::same_as<std::remove_cvref_t<E>, ErrorBox>)ErrorBox(E&& e)
        : held_(std::make_shared<Model<std::remove_cvref_t<E>>>(std::forward<E>(e))) {}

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

// fmt::format("{}", err) writes the display text, for every error kind and the box.
namespace sdk_core::domain::detail {
struct DisplayFormatter : fmt::formatter<fmt::string_view> {
    template <class E>
    auto format(const E& e, fmt::format_context& ctx) const {
        const std::string text = e.display();
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(text), ctx);
    }
};
}  // namespace sdk_core::domain::detail

template <sdk_core::domain::Displayable E>
struct fmt::formatter<E> : sdk_core::domain::detail::DisplayFormatter {};
