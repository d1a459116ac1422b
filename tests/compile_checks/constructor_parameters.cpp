// Compiled by the compile checks only: a record class whose constructor names its fields by
// QEV_SECOND_PARAMETER. A name that matches no field must stop the build.
#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "framework/pyclass.hpp"

namespace {
struct Pair {
    std::string left;
    std::string right;
};
}  // namespace

template <>
struct sdk_core::schema::Describe<Pair> {
    using record_type = Pair;
    static constexpr std::string_view name = "Pair";
    static constexpr auto fields = std::tuple{QEV_FIELD(left), QEV_FIELD(right)};
};

template <>
struct dorvi_qev::framework::ClassSpec<Pair> {
    static constexpr TextForm text_form = TextForm::Default;
    static constexpr std::array<std::string_view, 2> constructor = {"left", QEV_SECOND_PARAMETER};
    static constexpr std::size_t required = 2;
};

PyObject* make_pair_type() { return dorvi_qev::framework::make_type<Pair>(); }
