// Names of parameterized cases, for INSTANTIATE_TEST_SUITE_P: a case's own
// `name`, and the names of a combination's parts joined by underscores.
#pragma once

#include <string>
#include <tuple>

namespace testing_support {

template <typename Case>
concept NamedCase = requires(const Case& c) {
    std::string(c.name);
};

template <NamedCase Case>
std::string name_of(const Case& c) {
    return c.name;
}

template <typename... Parts>
std::string name_of(const std::tuple<Parts...>& parts) {
    std::string joined;
    std::apply([&](const auto&... part) { ((joined += (joined.empty() ? "" : "_") + name_of(part)), ...); }, parts);
    return joined;
}

inline constexpr auto case_name = [](const auto& info) { return name_of(info.param); };

}  // namespace testing_support
