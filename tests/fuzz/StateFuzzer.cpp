// A session's state block as a host hands it back: any bytes at all.
#include "FuzzSupport.h"

#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& rig = fuzzing::rig();
    rig.reset();
    rig.processor.setStateInformation (data, (int) size);
    rig.checkRoundTrip();
    return 0;
}
