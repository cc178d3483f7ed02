#include "BareVst3Host.h"

#include <dlfcn.h>

#include <cstring>

namespace barehost
{
Module::Module (const std::string& bundlePath)
{
    const auto so = bundlePath + "/Contents/x86_64-linux/ZQ-Aurevo.so";
    handle = dlopen (so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }

    auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
    if (entry == nullptr || ! entry (handle))
    {
        error = "ModuleEntry missing or refused";
        return;
    }
    entered = true;

    auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));
    factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        error = "no plug-in factory";
}

Module::~Module()
{
    if (factory != nullptr)
        factory->release();
    if (entered)
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exit();
    if (handle != nullptr)
        dlclose (handle);
}

Instance::Instance (IPluginFactory& factory)
{
    for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory.createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr || component->initialize (nullptr) != kResultOk)
    {
        error = "the effect class cannot be created";
        return;
    }
    component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

    TUID controllerId;
    if (component->getControllerClassId (controllerId) != kResultOk
        || factory.createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller->initialize (nullptr) != kResultOk)
    {
        error = "the edit controller cannot be created";
        return;
    }

    // Hosts connect the two halves; the controller learns the parameters from the component.
    component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        error = "no connection points";
        return;
    }
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    if (processor == nullptr)
        error = "the component is no audio processor";
}

Instance::~Instance()
{
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

Vst::ParamID Instance::paramIdByTitle (const std::u16string& title) const
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk
            && std::u16string (reinterpret_cast<const char16_t*> (info.title)) == title)
            return info.id;
    }
    return (Vst::ParamID) -1;
}

tresult ParamQueue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kResultFalse;
    offset = points[(size_t) index].offset;
    value = points[(size_t) index].value;
    return kResultTrue;
}

tresult ParamQueue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    index = getPointCount();
    points.push_back ({ offset, value });
    return kResultTrue;
}

Vst::IParamValueQueue* ParamChanges::getParameterData (int32 index)
{
    return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* ParamChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i].getParameterId() == id)
        {
            index = (int32) i;
            return &queues[i];
        }
    index = getParameterCount();
    queues.emplace_back (id);
    return &queues.back();
}
} // namespace barehost
