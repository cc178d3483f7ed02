#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace aur
{

/** How the two engines are wired, in the order of the "routing" parameter: the
    parameter's choice texts and the routing buttons' labels. */
inline constexpr const char* routingNames[] { "SERIE", "PARALLELO", "SPLIT" };

inline constexpr int32_t routingCount = (int32_t) std::size (routingNames);

/** Index of the routing called `name`; -1 when there is none. */
constexpr int32_t routingIndex (std::string_view name)
{
    for (int32_t r = 0; r < routingCount; ++r)
        if (name == routingNames[r])
            return r;
    return -1;
}

} // namespace aur
