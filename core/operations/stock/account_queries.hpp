#pragma once
// The stock account queries: inventories, gains and losses, settlements, maintenance and the
// bank balance. Each is one exchange with the service; the realised ones first learn the trading
// date from the day-trade figures of "1101".
#include <string>
#include <vector>

#include "models/stock/bank_remain.hpp"
#include "models/stock/gains.hpp"
#include "models/stock/inventory.hpp"
#include "models/stock/maintenance.hpp"
#include "models/stock/requests.hpp"
#include "models/stock/settlement.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::stock {

models::stock::InventoryRequest make_inventory_request();
models::stock::RealizedProfit make_realized_request(std::string date, std::string date1);
models::stock::MaintenanceNew make_maintenance_request(std::string ptid);
// "3d" asks for the period "5", every other range for "0".
models::stock::QuerySettlementsRequest make_settlement_request(const std::string& range);

session::Outcome<std::vector<models::stock::Inventory>> inventories(session::SdkCore& core, domain::Account account);
session::Outcome<models::stock::BankRemain> bank_remain(session::SdkCore& core, domain::Account account);
session::Outcome<std::vector<models::stock::UnrealizedData>> unrealized_gains_and_loses(session::SdkCore& core,
                                                                                        domain::Account account);
session::Outcome<std::vector<models::stock::Realized>> realized_gains_and_loses(session::SdkCore& core,
                                                                                domain::Account account);
session::Outcome<std::vector<models::stock::RealizedSummary>> realized_gains_and_loses_summary(session::SdkCore& core,
                                                                                               domain::Account account);
session::Outcome<models::stock::MaintenanceData> maintenance(session::SdkCore& core, domain::Account account);
session::Outcome<models::stock::SettlementData> query_settlement(session::SdkCore& core, domain::Account account,
                                                                 std::string range);

}  // namespace sdk_core::operations::stock
