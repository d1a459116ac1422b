#pragma once
// What the stock account replies share: a whole-reply record with one member, and lists looked
// up inside that member.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/reply_at.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

// The member of a whole-reply record (absent for a missing or null one); a reply that is not
// such a record fails with the decoder's text alone.
template <schema::Record Wrapper>
boost::system::result<std::optional<Json>, domain::SdkError> reply_member(const Json& reply) {
    auto wrapper = schema::decode<Wrapper>(reply);
    if (!wrapper) return domain::SdkError::other_error(std::move(wrapper.error().message));
    return std::move(wrapper->member);
}

// The list at `pointer` inside the reply's member, each element read by `Element`; no member
// or nothing at the pointer is an empty list; an element that does not decode is ResponseParseError.
template <schema::Record Wrapper, class Element>
boost::system::result<std::vector<typename Element::value_type>, domain::SdkError> member_list(
    const Json& reply, std::string_view pointer) {
    using List = std::vector<typename Element::value_type>;
    const schema::FoundTextScope texts(schema::FoundText::AccountReply);  // the list itself too
    auto member = reply_member<Wrapper>(reply);
    if (!member) return member.error();
    if (!*member) return List{};
    return domain::reply_at<List, schema::ListReader<Element>>(**member, pointer, domain::WhenAbsent::IsEmpty);
}

}  // namespace sdk_core::models::stock
