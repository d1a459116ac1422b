#include <span>
#include "domain/errors.hpp"

#include <array>
#include <exception>
#include <string_view>

#include <boost/system/system_error.hpp>

#include "schema/quoted_text.hpp"

namespace sdk_core::domain {
namespace {

// How a variant's payload shows up in its two text forms.
enum class Form : std::uint8_t {
    none,          // no payload: display = before, debug = name
    unnamed,       // display = before + a + after, debug = name(a)
    named,         // display = before + a + after, debug = name { field: a }
    named_hidden,  // display = before, debug = name { field: a }
    pair,          // display = a + before + b + after, debug = name { field: a, field2: b }
};

struct Row {
    std::string_view name;
    std::string_view before;
    std::string_view after = {};
    Form form = Form::none;
    std::string_view field = {};
    std::string_view field2 = {};
};

// One row per enumerator, in enumerator order.
template <class K>
const Row& row_of(std::span<const Row> table, K kind) {
    return table[static_cast<std::size_t>(kind)];
}

std::string render_display(const Row& r, std::string_view a = {}, std::string_view b = {}) {
    std::string out;
    switch (r.form) {
        case Form::none:
        case Form::named_hidden: out = r.before; break;
        case Form::unnamed:
        case Form::named:
            out.reserve(r.before.size() + a.size() + r.after.size());
            (out += r.before) += a;
            out += r.after;
            break;
        case Form::pair:
            (out += a) += r.before;
            (out += b) += r.after;
            break;
    }
    return out;
}

// a_debug / b_debug are the payloads' own debug forms (texts already quoted).
std::string render_debug(const Row& r, std::string_view a_debug = {}, std::string_view b_debug = {}) {
    std::string out(r.name);
    switch (r.form) {
        case Form::none: break;
        case Form::unnamed: ((out += '(') += a_debug) += ')'; break;
        case Form::named:
        case Form::named_hidden: (((out += " { ") += r.field) += ": ") += a_debug; out += " }"; break;
        case Form::pair:
            (((out += " { ") += r.field) += ": ") += a_debug;
            (((out += ", ") += r.field2) += ": ") += b_debug;
            out += " }";
            break;
    }
    return out;
}

// Texts repeated across kinds.
constexpr std::string_view kDateFormat = "日期格式錯誤";
constexpr std::string_view kUnsupportedUndefined = "No UnSupported or UnDefined type";
constexpr std::string_view kCertFileRead = "Cert file read error";
constexpr std::string_view kSubjectNotMatch = "Cert Subject and ID error";

constexpr std::array<Row, 7> kCertRows{{
    {"CertFileOpenFail", "The cert file location my be wrong ", {}, Form::unnamed},
    {"CertFileReadError", kCertFileRead},
    {"KeyError", "Certifivate Key error"},
    {"PasswordError", "Certifivate Password wrong"},
    {"PrivateKeyGenerateError", "Private Key Error"},
    {"CertExpiredError", "Cert Expired", {}, Form::named_hidden, "date"},
    {"SubjectNotMatchError", kSubjectNotMatch},
}};
static_assert(kCertRows.size() == static_cast<std::size_t>(CertError::Kind::SubjectNotMatchError) + 1);

constexpr std::array<Row, 3> kDmaRows{{
    {"FileOpenFail", "The DMA settint file location my be wrong ", {}, Form::unnamed},
    {"DmaFileReadError", kCertFileRead},
    {"SubjectNotMatchError", kSubjectNotMatch},
}};
static_assert(kDmaRows.size() == static_cast<std::size_t>(DmaError::Kind::SubjectNotMatchError) + 1);

constexpr std::array<Row, 16> kOrderCheckRows{{
    {"ParamError", "Parameter ", " error, please check document", Form::named, "value"},
    {"DateFormatError", kDateFormat},
    {"DateRangeError", "Maximum query period is 30 days. Please adjust the parameters."},
    {"PriceFormatError", "Price should be numbers, input is ", {}, Form::named, "value"},
    {"QuantityLessThan1Error", "Quantity must >= 1, input is ", {}, Form::named, "value"},
    {"OddQuantityGreaterThan999Error", "Quantity must < 1000, input is ", {}, Form::named, "value"},
    {"QuantityUnitError", "Quantity must be multiply of 1000, input is ", {}, Form::named, "value"},
    {"QuantityExceedMax", "Quantity must small or equal to 499000, input is ", {}, Form::named, "value"},
    {"NoPriceError", "Must Provide Price"},
    {"HavePriceError", "Price should be empty"},
    {"ModifyPricePriceFlagMarketChangeToOtherError", "MarketPrice cannot change to others"},
    {"ModifyPricePriceFlagOtherChangeToMarketError", "MarketPrice cannot change from others"},
    {"ModifyPriceParamError", "Not enough parameter to modify price"},
    {"UnsupportedUndefinedError", kUnsupportedUndefined},
    {"FieldEmptyError", "Symbol should not be null and empty. Please recheck the symbol input.", {},
     Form::named_hidden, "field_name"},
    {"BatchOrderLengthTooLong",
     "Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in the batch "
     "order. Max of ",
     " orders.", Form::named, "value"},
}};
static_assert(kOrderCheckRows.size() ==
              static_cast<std::size_t>(OrderCheckError::Kind::BatchOrderLengthTooLong) + 1);

constexpr std::array<Row, 13> kContractRows{{
    {"DateFormatError", kDateFormat},
    {"DateOutOfRangeError", " only support ", "-day validity period.", Form::pair, "name", "range"},
    {"OrderTypeNotMatchForContractError", "智慧單僅接受 Stock、Margin、Short OrderType，請重新檢視輸入"},
    {"FutOptOrderTypeNotMatchForContractError", "智慧單僅接受 New, Close OrderType，請重新檢視輸入"},
    {"PriceTypeNotMatchForContractError", "PriceType 只支援 Limit, Market, LimitUp, LimitDown, Reference"},
    {"FutOptPriceTypeNotMatchForContractError", "PriceType 只支援 Limit, Market, RangeMarket, Reference"},
    {"MultiConditionSymbolError", "多條件的 symbol 要相同"},
    {"NotSupportSpreadOrderError", "期貨智慧下單不支援複式委託，請重新輸入委託內容"},
    {"NeedTPSLOrderTypeError", "現貨請填 ConditionOrderType"},
    {"FutOptTPSLOrderTypeError", "期貨 ConditionOrderType 請填 Close"},
    {"WrongTPSLPriceType", "ConditionPriceType 錯誤"},
    {"WrongTPSLPrice", "PriceType 是 Limit 的時候, price 要有值"},
    {"UnsupportedUndefinedError", kUnsupportedUndefined},
}};
static_assert(kContractRows.size() == static_cast<std::size_t>(ContractError::Kind::UnsupportedUndefinedError) + 1);

constexpr std::array<Row, 6> kSymbolRows{{
    {"OptYearError", "Year value error, input is ", {}, Form::named, "value"},
    {"SymbolLengthError", "Symbol length is not long enough"},
    {"OptMonthError", "Symbol month part error"},
    {"SymbolNameError", "Symbol Name error"},
    {"ExpiryDateFormatError", "expiry_date format error, should be YYYYMM"},
    {"ExpiryDateError", "expiry_date"},
}};
static_assert(kSymbolRows.size() == static_cast<std::size_t>(SymbolError::Kind::ExpiryDateError) + 1);

// The wrapping variants (CertError ... ContractError) show the inner error alone.
constexpr std::array<Row, 21> kSdkRows{{
    {"AccountTypeError", "帳號類別錯誤"},
    {"ConfigUrlError", "ConfigUrl error, ", {}, Form::named, "err"},
    {"EmptyTargetResponseError", "查無資料"},
    {"EmptyDataError", "無資料"},
    {"ResponseParseError", "回傳格式解析失敗, 原因 ", " 請洽所屬營業員", Form::named, "err"},
    {"ResponseError", {}, {}, Form::named, "err"},
    {"ResponseProtocalError", "call id", {}, Form::named_hidden, "call_id"},
    {"LoginError2", "Login Error, ", {}, Form::named, "err"},
    {"LoginError", "Login Error"},
    {"NotLoginError", "Not Login Error"},
    {"NoTradeAccountError", "無簽署完成API使用風險暨聲明書帳號，請與營業員聯絡"},
    {"NoDmaIpError", "您無申請DMA權限或與申請IP不符，請與營業員聯絡"},
    {"TwoFactorLoginError", "Need cert file"},
    {"RealtimeError", "Realtime Token error, ", {}, Form::named, "err"},
    {"CertError", {}, {}, Form::unnamed},
    {"OrderCheckError", {}, {}, Form::unnamed},
    {"DmaError", {}, {}, Form::unnamed},
    {"ContractError", {}, {}, Form::unnamed},
    {"MaintenanceDataFormatError", "Maintenance Data Format Error"},
    {"CanNotModifyError", "此單無法進行刪改，請使用委託查詢此單狀態"},
    {"OtherError", {}, {}, Form::named, "err"},
}};
static_assert(kSdkRows.size() == static_cast<std::size_t>(SdkError::Kind::OtherError) + 1);

// Display and debug of a kind whose payload is at most one text.
template <std::size_t N, class K>
std::string text_display(const std::array<Row, N>& table, K kind, const std::string& text) {
    return render_display(row_of(table, kind), text);
}
template <std::size_t N, class K>
std::string text_debug(const std::array<Row, N>& table, K kind, const std::string& text) {
    const Row& r = row_of(table, kind);
    return r.form == Form::none ? render_debug(r) : render_debug(r, schema::quoted(text));
}

const std::string kNoText;

}  // namespace

std::string CertError::display() const { return text_display(kCertRows, kind_, text_); }
std::string CertError::debug() const { return text_debug(kCertRows, kind_, text_); }

std::string DmaError::display() const { return text_display(kDmaRows, kind_, text_); }
std::string DmaError::debug() const { return text_debug(kDmaRows, kind_, text_); }

std::string SymbolError::display() const { return text_display(kSymbolRows, kind_, text_); }
std::string SymbolError::debug() const { return text_debug(kSymbolRows, kind_, text_); }

const std::string& OrderCheckError::text() const {
    const auto* s = std::get_if<std::string>(&value_);
    return s ? *s : kNoText;
}
std::int64_t OrderCheckError::quantity() const {
    const auto* q = std::get_if<std::int64_t>(&value_);
    return q ? *q : 0;
}
std::uint64_t OrderCheckError::max_orders() const {
    const auto* m = std::get_if<std::uint64_t>(&value_);
    return m ? *m : 0;
}
std::string OrderCheckError::display() const {
    if (std::holds_alternative<std::string>(value_)) return text_display(kOrderCheckRows, kind_, text());
    if (std::holds_alternative<std::monostate>(value_)) return render_display(row_of(kOrderCheckRows, kind_));
    const std::string digits = std::visit(
        [](auto v) -> std::string {
            if constexpr (std::is_integral_v<decltype(v)>) return std::to_string(v);
            else return {};
        },
        value_);
    return render_display(row_of(kOrderCheckRows, kind_), digits);
}
std::string OrderCheckError::debug() const {
    const Row& r = row_of(kOrderCheckRows, kind_);
    if (const auto* q = std::get_if<std::int64_t>(&value_)) return render_debug(r, std::to_string(*q));
    if (const auto* m = std::get_if<std::uint64_t>(&value_)) return render_debug(r, std::to_string(*m));
    return text_debug(kOrderCheckRows, kind_, text());
}

std::string ContractError::display() const { return render_display(row_of(kContractRows, kind_), name_, range_); }
std::string ContractError::debug() const {
    const Row& r = row_of(kContractRows, kind_);
    if (r.form == Form::none) return render_debug(r);
    return render_debug(r, schema::quoted(name_), schema::quoted(range_));
}

std::string Timeout::display() const { return "The event waited for never came"; }
std::string Timeout::debug() const { return "Timeout"; }

std::string ConnectionClosed::display() const {
    return "Unable to make method calls because underlying connection is closed";
}
std::string ConnectionClosed::debug() const { return "ConnectionClosed"; }

std::string SdkError::display() const {
    const Row& r = row_of(kSdkRows, kind_);
    return std::visit(
        [&](const auto& inner) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(inner)>, std::monostate>)
                return render_display(r, text_);
            else
                return inner.display();
        },
        inner_);
}

std::string SdkError::debug() const {
    const Row& r = row_of(kSdkRows, kind_);
    return std::visit(
        [&](const auto& inner) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(inner)>, std::monostate>)
                return r.form == Form::none ? render_debug(r) : render_debug(r, schema::quoted(text_));
            else
                return render_debug(r, inner.debug());
        },
        inner_);
}

SdkError SdkError::from_error(ErrorBox box) {
    if (auto held = std::move(box).take<SdkError>()) return std::move(*held);
    return other_error(box.display());
}

namespace {

std::string exception_text(const std::exception& e) {
    // boost's what() ends in the code's "[category:value at file:line]" diagnostics; users get the
    // plain message in its place.
    if (const auto* se = dynamic_cast<const boost::system::system_error*>(&e)) {
        std::string what = e.what();
        const std::string tail = se->code().what();
        if (what.ends_with(tail)) {
            what.resize(what.size() - tail.size());
            what += se->code().message();
        }
        return what;
    }
    return e.what();
}

void collect_causes(const std::exception& e, std::vector<std::string>& out) {
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        out.push_back(exception_text(inner));
        collect_causes(inner, out);
    } catch (...) {
        out.emplace_back("unknown error");
    }
}

}  // namespace

LibraryError LibraryError::from_exception(const std::exception& e) {
    LibraryError out{exception_text(e), {}};
    collect_causes(e, out.causes);
    return out;
}

LibraryError LibraryError::from_error_code(const boost::system::error_code& ec) { return {ec.message(), {}}; }

void throw_error_text(std::string text) { throw ErrorException(text); }

}  // namespace sdk_core::domain
