// Hosts differ in how they write the options the plug-in needs at
// instantiation. Each row is a way a real host writes maxBlockLength; the
// plug-in must come up and process under every one of them (a plug-in that
// refuses one is marked invalid by that host and never offered to the user).

#include "Lv2Plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
struct HostOptions
{
    const char* name;
    lv2test::Instance::OptionWidth width;
    int32_t maxBlockLength;
    uint32_t block;   // the block run after instantiation
};

const HostOptions hostOptions[] {
    { "FourByteInt", lv2test::Instance::OptionWidth::fourBytes, 512, 512 },
    // Audacity 3.2 writes a size_t of 1048576 typed atom:Int, then runs shorter blocks.
    { "EightByteIntAsAudacityWrites", lv2test::Instance::OptionWidth::eightBytes, 1048576, 4096 },
    { "EightByteIntSmall", lv2test::Instance::OptionWidth::eightBytes, 64, 64 },
};

void PrintTo (const HostOptions& h, std::ostream* os) { *os << h.name; }
std::string nameOf (const ::testing::TestParamInfo<HostOptions>& info) { return info.param.name; }

class Lv2HostOptions : public ::testing::TestWithParam<HostOptions>
{
};
} // namespace

TEST_P (Lv2HostOptions, InstantiatesAndProcesses)
{
    const auto& host = GetParam();
    lv2test::World world;
    lv2test::UridMap urids;
    const auto* plugin = world.plugin (AUREVO_LV2_URI);
    ASSERT_NE (plugin, nullptr) << "LV2_PATH holds no " << AUREVO_LV2_URI;

    lv2test::Instance instance (world, *plugin, urids, 44100.0, host.maxBlockLength, host.block, host.width);
    ASSERT_TRUE (instance.isValid()) << "the plug-in refused to instantiate";
    ASSERT_FALSE (instance.audioInputs().empty());

    // An impulse in, so the reverb has something to answer.
    instance.audioInputs()[0][0] = 1.0f;
    instance.runBlock (host.block);

    double energy = 0.0;
    for (auto* output : instance.audioOutputs())
        for (uint32_t i = 0; i < host.block; ++i)
        {
            ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;
            energy += std::abs (output[i]);
        }
    EXPECT_GT (energy, 0.0) << "nothing came out";
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2HostOptions, ::testing::ValuesIn (hostOptions), nameOf);
