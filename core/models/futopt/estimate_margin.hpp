#pragma once
// The margin that one futures/options order would need, as the service estimates it.
#include <optional>
#include <string>
#include <tuple>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

struct EstimateMarginInner {
    std::string date;
    std::string curr;
    std::optional<double> joco500;
    std::optional<double> jodo500;
};

struct EstimateMargin {
    std::string date;
    std::string currency;
    double estimate_margin = 0;

    // "joco500" minus "jodo500", an absent amount counting as 0.
    static EstimateMargin from_hidden(EstimateMarginInner inner);
};

// The estimate under "/XBFTXACC"; none there: EmptyTargetResponseError; one that does not decode:
// OtherError with the decoder's text.
boost::system::result<EstimateMargin, domain::SdkError> parse_estimate_margin(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

template <>
struct Describe<models::futopt::EstimateMarginInner> {
    using record_type = models::futopt::EstimateMarginInner;
    static constexpr std::string_view name = "EstimateMarginInner";
    static constexpr auto fields = std::tuple{QEV_FIELD(date), QEV_FIELD(curr), QEV_FIELD(joco500), QEV_FIELD(jodo500)};
};

template <>
struct Describe<models::futopt::EstimateMargin> {
    using record_type = models::futopt::EstimateMargin;
    static constexpr std::string_view name = "EstimateMargin";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{QEV_FIELD(date), QEV_FIELD(currency), QEV_FIELD(estimate_margin)};
};

}  // namespace sdk_core::schema
