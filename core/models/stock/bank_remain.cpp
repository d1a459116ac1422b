#include "models/stock/bank_remain.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "domain/reply_at.hpp"
#include "schema/decode_error.hpp"

namespace sdk_core::models::stock {

using domain::SdkError;

namespace {

constexpr std::size_t currency_position = 2;  // of the array form

// The currency of a balance record, read before the record itself; a record whose currency
// cannot be read fails as its decoding would.
boost::system::result<std::string, SdkError> currency_of(const Json& record) {
    const Json* curr = nullptr;
    if (record.is_object() && record.contains("curr")) curr = &record.at("curr");
    if (record.is_array() && record.size() > currency_position) curr = &record[currency_position];
    if (!curr) {
        auto decoded = schema::decode<BankRemain>(record);  // names what is missing or wrong
        return SdkError::other_error(decoded ? std::string("missing field `curr`") : decoded.error().message);
    }
    auto text = schema::decode<std::string>(*curr);
    if (!text) return SdkError::other_error(std::move(text.error().message));
    return std::move(*text);
}

}  // namespace

boost::system::result<BankRemain, SdkError> parse_bank_remain(const Json& reply) {
    const schema::FoundTextScope texts(schema::FoundText::AccountReply);  // the list and the currencies
    const Json* list = domain::value_at(reply, "/XBBASLDRS/XBBASLDRS/0/XBBASLDRS/XBBASLDRS");
    if (!list) return SdkError::empty_target_response_error();
    if (!list->is_array())
        return SdkError::other_error(
            fmt::format("invalid type: {}, expected a sequence", schema::describe_found(*list)));
    std::optional<BankRemain> first;
    for (const Json& record : *list) {
        auto currency = currency_of(record);
        if (!currency) return currency.error();
        if (*currency != "TWD") continue;
        auto decoded = schema::decode<BankRemain>(record);
        if (!decoded) return SdkError::other_error(std::move(decoded.error().message));
        if (!first) first = std::move(*decoded);
    }
    if (!first) return SdkError::empty_target_response_error();
    return std::move(*first);
}

}  // namespace sdk_core::models::stock
