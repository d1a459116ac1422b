// Error kinds: their user-visible texts, debug forms, the error box and its conversion to SdkError.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/system/result.hpp>
#include <boost/system/system_error.hpp>

#include "domain/errors.hpp"

namespace errors_test {
namespace {

using namespace sdk_core::domain;

// One row of the display table: label is streamed into a failure message to name the row, shown
// holds the text that display() already produced when the table was built, and expected is the
// exact string it must equal.
struct TextCase {
    std::string label;
    std::string shown;
    std::string expected;
};

// Builds every row eagerly, so any constructor that throws fails the whole test rather than one
// row. The rows pin down how payloads reach the text: quantity_exceed_max(INT64_MAX) prints all
// nineteen digits, batch_order_length_too_long(UINT64_MAX) prints all twenty, and
// date_out_of_range_error("", "x y") shows name and range inserted verbatim with no check that the
// range is a number.
std::vector<TextCase> display_cases() {
    using O = OrderCheckError;
    using C = ContractError;
    using S = SdkError;
    // Some variants carry a payload their display text leaves out: response_protocal_error("17")
    // shows only "call id", and cert_expired_error("20240101") shows no date. The payload still
    // appears in the debug form. Wrapping variants such as cert_error or dma_error display the
    // inner error's text with no prefix of their own.
    return {
        // SdkError, all 21 variants
        {"AccountTypeError", S::account_type_error().display(), "帳號類別錯誤"},
        {"ConfigUrlError", S::config_url_error("relative URL without a base").display(),
         "ConfigUrl error, relative URL without a base"},
        {"EmptyTargetResponseError", S::empty_target_response_error().display(), "查無資料"},
        {"EmptyDataError", S::empty_data_error().display(), "無資料"},
        {"ResponseParseError", S::response_parse_error("missing field `code`").display(),
         "回傳格式解析失敗, 原因 missing field `code` 請洽所屬營業員"},
        {"ResponseError", S::response_error("餘額不足").display(), "餘額不足"},
        {"ResponseError empty", S::response_error("").display(), ""},
        {"ResponseProtocalError", S::response_protocal_error("17").display(), "call id"},
        {"LoginError2", S::login_error2("bad pass").display(), "Login Error, bad pass"},
        {"LoginError", S::login_error().display(), "Login Error"},
        {"NotLoginError", S::not_login_error().display(), "Not Login Error"},
        {"NoTradeAccountError", S::no_trade_account_error().display(),
         "無簽署完成API使用風險暨聲明書帳號，請與營業員聯絡"},
        {"NoDmaIpError", S::no_dma_ip_error().display(), "您無申請DMA權限或與申請IP不符，請與營業員聯絡"},
        {"TwoFactorLoginError", S::two_factor_login_error().display(), "Need cert file"},
        {"RealtimeError", S::realtime_error("expired").display(), "Realtime Token error, expired"},
        {"SdkError::CertError", S::cert_error(CertError::password_error()).display(), "Certifivate Password wrong"},
        {"SdkError::OrderCheckError", S::order_check_error(O::no_price_error()).display(), "Must Provide Price"},
        {"SdkError::DmaError read", S::dma_error(DmaError::dma_file_read_error()).display(), "Cert file read error"},
        {"SdkError::DmaError subject", S::dma_error(DmaError::subject_not_match_error()).display(),
         "Cert Subject and ID error"},
        {"SdkError::ContractError", S::contract_error(C::wrong_tpsl_price_type()).display(), "ConditionPriceType 錯誤"},
        {"MaintenanceDataFormatError", S::maintenance_data_format_error().display(), "Maintenance Data Format Error"},
        {"CanNotModifyError", S::can_not_modify_error().display(), "此單無法進行刪改，請使用委託查詢此單狀態"},
        {"OtherError", S::other_error("anything").display(), "anything"},
        {"OtherError empty", S::other_error("").display(), ""},

        // CertError
        {"CertFileOpenFail", CertError::cert_file_open_fail("No such file").display(),
         "The cert file location my be wrong No such file"},
        {"CertFileReadError", CertError::cert_file_read_error().display(), "Cert file read error"},
        {"KeyError", CertError::key_error().display(), "Certifivate Key error"},
        {"PasswordError", CertError::password_error().display(), "Certifivate Password wrong"},
        {"PrivateKeyGenerateError", CertError::private_key_generate_error().display(), "Private Key Error"},
        {"CertExpiredError", CertError::cert_expired_error("20240101").display(), "Cert Expired"},
        {"Cert SubjectNotMatchError", CertError::subject_not_match_error().display(), "Cert Subject and ID error"},

        // DmaError
        {"FileOpenFail", DmaError::file_open_fail("./dma_setting.json").display(),
         "The DMA settint file location my be wrong ./dma_setting.json"},
        {"DmaFileReadError", DmaError::dma_file_read_error().display(), "Cert file read error"},
        {"Dma SubjectNotMatchError", DmaError::subject_not_match_error().display(), "Cert Subject and ID error"},

        // OrderCheckError
        {"ParamError", O::param_error("start_date").display(), "Parameter start_date error, please check document"},
        {"Order DateFormatError", O::date_format_error().display(), "日期格式錯誤"},
        {"DateRangeError", O::date_range_error().display(),
         "Maximum query period is 30 days. Please adjust the parameters."},
        {"PriceFormatError", O::price_format_error("abc").display(), "Price should be numbers, input is abc"},
        {"QuantityLessThan1Error", O::quantity_less_than_1_error(-5).display(), "Quantity must >= 1, input is -5"},
        {"OddQuantityGreaterThan999Error", O::odd_quantity_greater_than_999_error(1500).display(),
         "Quantity must < 1000, input is 1500"},
        {"QuantityUnitError", O::quantity_unit_error(1500).display(),
         "Quantity must be multiply of 1000, input is 1500"},
        {"QuantityExceedMax", O::quantity_exceed_max(500000).display(),
         "Quantity must small or equal to 499000, input is 500000"},
        {"QuantityExceedMax int64 max", O::quantity_exceed_max(INT64_MAX).display(),
         "Quantity must small or equal to 499000, input is 9223372036854775807"},
        {"NoPriceError", O::no_price_error().display(), "Must Provide Price"},
        {"HavePriceError", O::have_price_error().display(), "Price should be empty"},
        {"ModifyPricePriceFlagMarketChangeToOtherError",
         O::modify_price_price_flag_market_change_to_other_error().display(), "MarketPrice cannot change to others"},
        {"ModifyPricePriceFlagOtherChangeToMarketError",
         O::modify_price_price_flag_other_change_to_market_error().display(), "MarketPrice cannot change from others"},
        {"ModifyPriceParamError", O::modify_price_param_error().display(), "Not enough parameter to modify price"},
        {"Order UnsupportedUndefinedError", O::unsupported_undefined_error().display(),
         "No UnSupported or UnDefined type"},
        {"FieldEmptyError", O::field_empty_error("symbol").display(),
         "Symbol should not be null and empty. Please recheck the symbol input."},
        {"BatchOrderLengthTooLong", O::batch_order_length_too_long(100).display(),
         "Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in the batch "
         "order. Max of 100 orders."},
        {"BatchOrderLengthTooLong uint64 max", O::batch_order_length_too_long(UINT64_MAX).display(),
         "Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in the batch "
         "order. Max of 18446744073709551615 orders."},

        // ContractError
        {"Contract DateFormatError", C::date_format_error().display(), "日期格式錯誤"},
        {"DateOutOfRangeError", C::date_out_of_range_error("GTD", "90").display(),
         "GTD only support 90-day validity period."},
        {"DateOutOfRangeError not a number", C::date_out_of_range_error("", "x y").display(),
         " only support x y-day validity period."},
        {"OrderTypeNotMatchForContractError", C::order_type_not_match_for_contract_error().display(),
         "智慧單僅接受 Stock、Margin、Short OrderType，請重新檢視輸入"},
        {"FutOptOrderTypeNotMatchForContractError", C::fut_opt_order_type_not_match_for_contract_error().display(),
         "智慧單僅接受 New, Close OrderType，請重新檢視輸入"},
        {"PriceTypeNotMatchForContractError", C::price_type_not_match_for_contract_error().display(),
         "PriceType 只支援 Limit, Market, LimitUp, LimitDown, Reference"},
        {"FutOptPriceTypeNotMatchForContractError", C::fut_opt_price_type_not_match_for_contract_error().display(),
         "PriceType 只支援 Limit, Market, RangeMarket, Reference"},
        {"MultiConditionSymbolError", C::multi_condition_symbol_error().display(), "多條件的 symbol 要相同"},
        {"NotSupportSpreadOrderError", C::not_support_spread_order_error().display(),
         "期貨智慧下單不支援複式委託，請重新輸入委託內容"},
        {"NeedTPSLOrderTypeError", C::need_tpsl_order_type_error().display(), "現貨請填 ConditionOrderType"},
        {"FutOptTPSLOrderTypeError", C::fut_opt_tpsl_order_type_error().display(),
         "期貨 ConditionOrderType 請填 Close"},
        {"WrongTPSLPriceType", C::wrong_tpsl_price_type().display(), "ConditionPriceType 錯誤"},
        {"WrongTPSLPrice", C::wrong_tpsl_price().display(), "PriceType 是 Limit 的時候, price 要有值"},
        {"Contract UnsupportedUndefinedError", C::unsupported_undefined_error().display(),
         "No UnSupported or UnDefined type"},

        // SymbolError
        {"OptYearError", SymbolError::opt_year_error("X").display(), "Year value error, input is X"},
        {"SymbolLengthError", SymbolError::symbol_length_error().display(), "Symbol length is not long enough"},
        {"OptMonthError", SymbolError::opt_month_error().display(), "Symbol month part error"},
        {"SymbolNameError", SymbolError::symbol_name_error().display(), "Symbol Name error"},
        {"ExpiryDateFormatError", SymbolError::expiry_date_format_error().display(),
         "expiry_date format error, should be YYYYMM"},
        {"ExpiryDateError", SymbolError::expiry_date_error().display(), "expiry_date"},

        // The waiting-call failures
        {"Timeout", Timeout{}.display(), "The event waited for never came"},
        {"ConnectionClosed", ConnectionClosed{}.display(),
         "Unable to make method calls because underlying connection is closed"},
    };
}

// EXPECT_EQ does not stop the test, so one run reports every mismatching row, each tagged with its
// label.
TEST(ErrorTexts, EveryVariantDisplaysItsText) {
    for (const auto& c : display_cases()) EXPECT_EQ(c.shown, c.expected) << c.label;
}

// fmt::format must find a formatter for each of these types, and that formatter must produce the
// same string as display(), including for a boxed error.
TEST(ErrorTexts, FmtWritesTheDisplayText) {
    EXPECT_EQ(fmt::format("[{}]", SdkError::login_error2("x")), "[Login Error, x]");
    // A negative quantity is accepted by the constructor and printed as given.
    EXPECT_EQ(fmt::format("{}", OrderCheckError::quantity_unit_error(-1)),
              "Quantity must be multiply of 1000, input is -1");
    EXPECT_EQ(fmt::format("{}", ConnectionClosed{}),
              "Unable to make method calls because underlying connection is closed");
    EXPECT_EQ(fmt::format("{}", ErrorBox(Timeout{})), "The event waited for never came");
}

// Debug forms follow a fixed pattern. A variant without data prints its bare name. A variant with
// named fields prints "Name { field: value }", with strings quoted and numbers bare. A variant
// with one unnamed string prints Name("..."). A wrapping variant prints Outer(inner debug form).
TEST(ErrorTexts, DebugForms) {
    // Each expected string is a raw literal, so the backslashes and quotes in it are exactly what
    // debug() must emit.
    const struct {
        std::string shown;
        std::string expected;
    } cases[] = {
        {SdkError::not_login_error().debug(), "NotLoginError"},
        {CertError::key_error().debug(), "KeyError"},
        {Timeout{}.debug(), "Timeout"},
        {ConnectionClosed{}.debug(), "ConnectionClosed"},
        {SdkError::response_error("x").debug(), R"(ResponseError { err: "x" })"},
        {SdkError::response_protocal_error("42").debug(), R"(ResponseProtocalError { call_id: "42" })"},
        {CertError::cert_expired_error("20240101").debug(), R"(CertExpiredError { date: "20240101" })"},
        {OrderCheckError::quantity_less_than_1_error(-5).debug(), "QuantityLessThan1Error { value: -5 }"},
        {OrderCheckError::batch_order_length_too_long(100).debug(), "BatchOrderLengthTooLong { value: 100 }"},
        {OrderCheckError::field_empty_error("symbol").debug(), R"(FieldEmptyError { field_name: "symbol" })"},
        {ContractError::date_out_of_range_error("GTD", "90").debug(),
         R"(DateOutOfRangeError { name: "GTD", range: "90" })"},
        {CertError::cert_file_open_fail("gone").debug(), R"(CertFileOpenFail("gone"))"},
        {DmaError::file_open_fail("a\\b").debug(), R"(FileOpenFail("a\\b"))"},
        {SdkError::cert_error(CertError::password_error()).debug(), "CertError(PasswordError)"},
        {SdkError::order_check_error(OrderCheckError::price_format_error("1.2.3")).debug(),
         R"(OrderCheckError(PriceFormatError { value: "1.2.3" }))"},
        {SdkError::other_error(R"(say "hi")").debug(), R"(OtherError { err: "say \"hi\"" })"},
    };
    // Unlike the display table, these rows carry no label, so a failure is identified only by the
    // two strings it prints.
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected);
}

// inner<T>() returns a pointer to the wrapped error when T matches the wrapped kind and nullptr
// otherwise; text(), quantity(), max_orders() and range() return the payload that was passed to
// the constructor.
TEST(ErrorTexts, AccessorsExposeKindAndPayload) {
    const auto e = SdkError::dma_error(DmaError::file_open_fail("p"));
    EXPECT_EQ(e.kind(), SdkError::Kind::DmaError);
    // ASSERT_NE is fatal, so the dereferences below never run on a null pointer.
    ASSERT_NE(e.inner<DmaError>(), nullptr);
    EXPECT_EQ(e.inner<DmaError>()->kind(), DmaError::Kind::FileOpenFail);
    EXPECT_EQ(e.inner<DmaError>()->text(), "p");
    // A DmaError wrapper asked for a CertError gives null rather than a reinterpreted pointer.
    EXPECT_EQ(e.inner<CertError>(), nullptr);

    EXPECT_EQ(SdkError::response_protocal_error("9").text(), "9");
    // quantity() keeps the sign of a negative input, while max_orders() below is unsigned, as its
    // 5u shows.
    EXPECT_EQ(OrderCheckError::quantity_exceed_max(-7).quantity(), -7);
    EXPECT_EQ(OrderCheckError::batch_order_length_too_long(5).max_orders(), 5u);
    EXPECT_EQ(OrderCheckError::field_empty_error("f").text(), "f");
    EXPECT_EQ(ContractError::date_out_of_range_error("n", "r").range(), "r");
}

// from_error: SdkError passes through untouched, everything else becomes OtherError with the same text.
TEST(ErrorBoxTest, FromErrorKeepsSdkErrorAndFlattensTheRest) {
    {
        // An SdkError in a box comes back as the same variant, and an empty response text stays
        // empty.
        const SdkError e = SdkError::from_error(ErrorBox(SdkError::response_error("")));
        EXPECT_EQ(e.kind(), SdkError::Kind::ResponseError);
        EXPECT_EQ(e.display(), "");
    }
    {
        // A nested kind survives the round trip: the ContractError inside the SdkError keeps its
        // own kind.
        const SdkError e = SdkError::from_error(ErrorBox(SdkError::contract_error(ContractError::wrong_tpsl_price())));
        EXPECT_EQ(e.kind(), SdkError::Kind::ContractError);
        ASSERT_NE(e.inner<ContractError>(), nullptr);
        EXPECT_EQ(e.inner<ContractError>()->kind(), ContractError::Kind::WrongTPSLPrice);
    }

    // The rows hold captureless lambdas converted to plain function pointers, so each iteration
    // builds a new box to hand to from_error.
    const struct {
        const char* label;
        // A function pointer rather than a stored box, so building the table constructs no box.
        ErrorBox (*make)();
        std::string text;
    } cases[] = {
        {"Timeout", [] { return ErrorBox(Timeout{}); }, "The event waited for never came"},
        {"OrderCheckError", [] { return ErrorBox(OrderCheckError::quantity_less_than_1_error(-5)); },
         "Quantity must >= 1, input is -5"},
        {"CertError", [] { return ErrorBox(CertError::password_error()); }, "Certifivate Password wrong"},
        {"SymbolError", [] { return ErrorBox(SymbolError::opt_year_error("9")); }, "Year value error, input is 9"},
        {"message", [] { return ErrorBox("查無資料"); }, "查無資料"},
        {"library error", [] { return ErrorBox(std::runtime_error("bad json")); }, "bad json"},
    };
    // Any box that holds no SdkError becomes OtherError whose display equals the boxed value's
    // display. Because of this, a Timeout, an OrderCheckError not yet wrapped, a plain message and
    // a std::runtime_error all reach the caller with their text but lose their kind.
    for (const auto& c : cases) {
        const SdkError e = SdkError::from_error(c.make());
        EXPECT_EQ(e.kind(), SdkError::Kind::OtherError) << c.label;
        EXPECT_EQ(e.display(), c.text) << c.label;
    }
}

// std::throw_with_nested yields an exception whose what() is the outer text and which carries the
// inner exception. A box built from it is held as LibraryError, displays only the outer text and
// lists the inner texts through causes().
TEST(ErrorBoxTest, LibraryErrorsKeepTheirTextAndCauses) {
    ErrorBox nested = [] {
        try {
            try {
                throw std::runtime_error("connection reset");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("read failed"));
            }
        } catch (const std::exception& e) {
            // The box is built from a std::exception reference inside the catch block, while the
            // nested exception is still reachable.
            return ErrorBox(e);
        }
    }();
    EXPECT_TRUE(nested.holds<LibraryError>());
    EXPECT_EQ(nested.display(), "read failed");  // causes are not appended
    EXPECT_EQ(nested.causes(), std::vector<std::string>{"connection reset"});

    // An error_code box displays the code's message and has no causes.
    const auto refused = make_error_code(boost::system::errc::connection_refused);
    EXPECT_EQ(ErrorBox(refused).display(), refused.message());
    EXPECT_TRUE(ErrorBox(refused).causes().empty());
    // The code's "[category:value at location]" diagnostics stay out of the text.
    EXPECT_EQ(ErrorBox(boost::system::system_error(refused, "connect")).display(), "connect: " + refused.message());

    // A plain message box has no chain either.
    EXPECT_TRUE(ErrorBox("plain").causes().empty());
}

// holds<T>() checks the exact held type: a box built from an OrderCheckError does not hold an
// SdkError, even though an SdkError can wrap one.
TEST(ErrorBoxTest, TakeHandsOutOnlyTheHeldKind) {
    ErrorBox box(OrderCheckError::no_price_error());
    EXPECT_TRUE(box.holds<OrderCheckError>());
    EXPECT_FALSE(box.holds<SdkError>());

    // take<T>() on a rvalue box gives nullopt when T is not the held type and leaves the box as it
    // was, so the display check below still sees the original error.
    EXPECT_EQ(std::move(box).take<SdkError>(), std::nullopt);
    EXPECT_EQ(std::move(box).take<std::string>(), std::nullopt);
    EXPECT_EQ(box.display(), "Must Provide Price");  // still usable

    // Only the held type is handed out, with its kind intact.
    const auto taken = std::move(box).take<OrderCheckError>();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind(), OrderCheckError::Kind::NoPriceError);

    // A box built from a string literal holds a std::string, which take<std::string>() hands back.
    ErrorBox message("text");
    EXPECT_EQ(std::move(message).take<std::string>(), std::optional<std::string>("text"));
}

// After a move, the source box displays "", lists no causes and holds no type, so reading it does
// not fail.
TEST(ErrorBoxTest, MovedFromBoxIsSafe) {
    ErrorBox a(ConnectionClosed{});
    ErrorBox b(std::move(a));
    EXPECT_EQ(a.display(), "");  // NOLINT(bugprone-use-after-move): checking the moved-from state
    EXPECT_TRUE(a.causes().empty());
    EXPECT_FALSE(a.holds<ConnectionClosed>());
    EXPECT_EQ(b.display(), "Unable to make method calls because underlying connection is closed");

    // Created on one thread, read on another.
    std::string seen;
    // The box is moved into the thread's capture and displayed there. join() comes before seen is
    // read, so the write and the read never overlap.
    std::thread t([box = std::move(b), &seen] { seen = box.display(); });
    t.join();
    EXPECT_EQ(seen, "Unable to make method calls because underlying connection is closed");
}

// boost::system::result's value() on an error calls throw_exception_from_error for the error type.
// For both SdkError and ErrorBox that throws ErrorException, whose what() is the error's display
// text.
TEST(ErrorBoxTest, ResultValueThrowsTheDisplayText) {
    const boost::system::result<int, SdkError> r = SdkError::not_login_error();
    try {
        (void)r.value();
        // Reached only if value() returned instead of throwing.
        FAIL() << "value() of an error result must throw";
    } catch (const ErrorException& e) {
        EXPECT_STREQ(e.what(), "Not Login Error");
    }

    // in_place_error builds the ErrorBox directly from the Timeout; in_place_value does the same
    // for the string.
    boost::system::result<std::string, ErrorBox> boxed(boost::system::in_place_error, Timeout{});
    EXPECT_THROW((void)boxed.value(), ErrorException);
    boost::system::result<std::string, ErrorBox> ok(boost::system::in_place_value, "fine");
    EXPECT_EQ(ok.value(), "fine");
}

}  // namespace
}  // namespace errors_test
