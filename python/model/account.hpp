#pragma once
// The two classes Python sees as Account: the login account, taken by every trading call, and
// the settlement account found only inside settlement results (refused where the first is expected).
#include "domain/shared_records.hpp"
#include "framework/pyclass.hpp"

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::domain::shared::Account> {
    static constexpr std::string_view doc = "Account";
    static constexpr TextForm text_form = TextForm::Record;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::domain::shared::AccountRes> {
    static constexpr std::string_view name = "Account";  // AccountRes in text forms
    static constexpr TextForm text_form = TextForm::Default;
};
