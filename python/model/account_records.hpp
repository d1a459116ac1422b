#pragma once
// The classes of the stock account queries. The nested ones (odd lots, settlement days, the
// maintenance summary and details) show the interpreter's default text when printed alone.
#include "framework/pyclass.hpp"
#include "model/account.hpp"
#include "models/stock/bank_remain.hpp"
#include "models/stock/gains.hpp"
#include "models/stock/inventory.hpp"
#include "models/stock/maintenance.hpp"
#include "models/stock/settlement.hpp"

#define QEV_ACCOUNT_CLASS(Type, Form)                                       \
    template <>                                                             \
    struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::Type> { \
        static constexpr TextForm text_form = TextForm::Form;               \
    };

QEV_ACCOUNT_CLASS(Inventory, Record)
QEV_ACCOUNT_CLASS(InventoryOdd, Default)
QEV_ACCOUNT_CLASS(UnrealizedData, Record)
QEV_ACCOUNT_CLASS(Realized, Record)
QEV_ACCOUNT_CLASS(RealizedSummary, Record)
QEV_ACCOUNT_CLASS(SettlementData, Record)
QEV_ACCOUNT_CLASS(Settlement, Default)
QEV_ACCOUNT_CLASS(BankRemain, Record)
QEV_ACCOUNT_CLASS(MaintenanceData, Record)
QEV_ACCOUNT_CLASS(MaintenanceSummary, Default)
QEV_ACCOUNT_CLASS(MaintenanceDetail, Default)

#undef QEV_ACCOUNT_CLASS
