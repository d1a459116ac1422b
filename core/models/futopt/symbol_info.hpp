#pragma once
// The futures/options product list: the query record that asks for one market's products and the
// product record of its reply, which gives each product's two symbols ("symb" and "txsy").
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

// The product-list query, sent as the data of a Command without account or common block.
struct FutOptItems {
    domain::FutOptMarketType market_type = domain::FutOptMarketType::Future;
    std::string mark;
};

// One product of the list. Internal: never shown to Python.
struct FutOptSymbolMeta {
    std::string txsy;                  // the trading product code, possibly empty
    std::string symb;                  // the service's product code
    std::optional<std::int32_t> sptp;  // strike scale of an options product
    std::optional<std::string> orsy;
    std::string type;  // a JSON number, held as its shortest decimal text ("1", "2.5")
};

// The list at "/NFOMACOMS/NFOMACOMS" in the reply's order: EmptyTargetResponseError when there is
// none, OtherError with the decoder's message when it is not a list or an element does not decode.
boost::system::result<std::vector<FutOptSymbolMeta>, domain::SdkError> parse_symbol_meta_list(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

QEV_RECORD(models::futopt::FutOptItems, "FutOptItems", {QEV_FIELD(market_type, "lino"), QEV_FIELD(mark)});

QEV_RECORD(models::futopt::FutOptSymbolMeta, "FutOptSymbolMeta",
           {
               QEV_FIELD(txsy),
               QEV_FIELD(symb),
               QEV_FIELD(sptp),
               QEV_FIELD(orsy),
               QEV_FIELD(type).read_with<domain::NumberAsString>(),
           });

}  // namespace sdk_core::schema
