// Opens the built VST3 module directly and reads its factory through the bare
// VST3 interfaces, as a host's scanner does.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>

#include "BareVst3Host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

using namespace Steinberg;

namespace
{
std::string bundlePath()
{
    if (auto* env = std::getenv ("AUREVO_VST3"))
        return env;
    return AUREVO_BUILT_VST3;
}

using Bytes = std::array<unsigned char, 16>;

Bytes classId (uint32 word1, uint32 word2)
{
    // Each word most significant byte first; the last two are the ASCII codes.
    const uint32 words[] = { word1, word2, 0x5A716D6B /* Zqmk */, 0x5A716176 /* Zqav */ };
    Bytes b {};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            b[(size_t) (w * 4 + i)] = (unsigned char) (words[w] >> (24 - 8 * i));
    return b;
}

Bytes bytesOf (const TUID cid)
{
    Bytes b {};
    std::memcpy (b.data(), cid, 16);
    return b;
}

class Module : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<barehost::Module> (bundlePath());
        ASSERT_TRUE (module->error.empty()) << module->error;
        factory = module->factory;
    }

    void TearDown() override { module.reset(); }

    std::unique_ptr<barehost::Module> module;
    IPluginFactory* factory = nullptr;
};
} // namespace

TEST_F (Module, FactoryInfoIsUnicodeWithOurVendor)
{
    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "ZQ");
    EXPECT_STREQ (info.url, "https://zq-audio.invalid");
    EXPECT_STREQ (info.email, "plugins@zq-audio.invalid");
    EXPECT_EQ (info.flags, (int32) PFactoryInfo::kUnicode);
}

TEST_F (Module, PublishesComponentAndControllerClasses)
{
    struct Expected
    {
        Bytes cid;
        const char* category;
    };
    const Expected expected[] = {
        { classId (0xABCDEF01, 0x9182FAEB), kVstAudioEffectClass },
        { classId (0xABCDEF01, 0x1234ABCD), kVstComponentControllerClass },
    };

    // This framework version publishes no "Plugin Compatibility Class"
    // (0xABCDEF01 0xC0DEF00D); it came with a later release of the wrapper.
    ASSERT_EQ (factory->countClasses(), 2);

    FUnknownPtr<IPluginFactory2> factory2 (factory);
    ASSERT_TRUE (factory2);

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        SCOPED_TRACE (i);
        PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), expected[i].cid);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "ZQ-Aurevo");
        EXPECT_EQ (info.cardinality, (int32) PClassInfo::kManyInstances);

        PClassInfo2 info2;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        EXPECT_STREQ (info2.subCategories, "Fx|Reverb");
        EXPECT_STREQ (info2.version, "1.0.4");
        EXPECT_STREQ (info2.vendor, "ZQ");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);
    }
    EXPECT_STREQ (kVstVersionString, "VST 3.7.2");
}

TEST_F (Module, ComponentCanBeCreatedFromItsClassId)
{
    const auto cid = classId (0xABCDEF01, 0x9182FAEB);
    TUID tuid;
    std::memcpy (tuid, cid.data(), 16);

    Vst::IComponent* component = nullptr;
    ASSERT_EQ (factory->createInstance (tuid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_NE (component, nullptr);

    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    component->terminate();
    component->release();
}

TEST_F (Module, OneNamedProgram)
{
    const auto cid = classId (0xABCDEF01, 0x9182FAEB);
    TUID tuid;
    std::memcpy (tuid, cid.data(), 16);

    Vst::IComponent* component = nullptr;
    ASSERT_EQ (factory->createInstance (tuid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);

    FUnknownPtr<Vst::IUnitInfo> units (component);
    ASSERT_TRUE (units);
    ASSERT_EQ (units->getProgramListCount(), 1);

    Vst::ProgramListInfo list;
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);

    // Validators reject a program without a name.
    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    std::string ascii;
    for (int i = 0; name[i] != 0; ++i)
        ascii += (char) name[i];
    EXPECT_EQ (ascii, "ZQ-Aurevo");

    component->release();
}
