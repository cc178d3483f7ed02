#pragma once

// The host side of the bare VST3 interfaces: the module opened with dlopen, one
// component with its edit controller connected to it, and the parameter queues a
// host hands over with each block. No framework sits between this and the module,
// so the wrapper sees exactly what a host sends.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <string>
#include <vector>

namespace barehost
{
using namespace Steinberg;

/** The module's shared library, entered and with its factory; closed on destruction. */
class Module
{
public:
    explicit Module (const std::string& bundlePath);
    ~Module();

    /** Empty when the module opened; otherwise what went wrong. */
    std::string error;
    IPluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
    bool entered = false;
};

/** One effect instance: component and controller created, initialised and connected. */
class Instance
{
public:
    explicit Instance (IPluginFactory&);
    ~Instance();

    /** The controller's number for the parameter with this title, or -1. */
    Vst::ParamID paramIdByTitle (const std::u16string& title) const;

    std::string error;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

/** A parameter's points within one block, as a host queues them. */
class ParamQueue : public Vst::IParamValueQueue
{
public:
    explicit ParamQueue (Vst::ParamID idIn) : id (idIn) {}

    struct Point
    {
        int32 offset;
        Vst::ParamValue value;
    };
    std::vector<Point> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override;

    // Owned by the host for the length of one call: no reference counting.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::ParamID id;
};

class ParamChanges : public Vst::IParameterChanges
{
public:
    std::vector<ParamQueue> queues;

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};
} // namespace barehost
