#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "sounds/SoundFiles.h"

namespace
{
constexpr int timerIntervalMs = 100;
} // namespace

AurevoProcessor::AurevoProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "AUREVO", createLayout())
{
    startTimer (timerIntervalMs);
}

AurevoProcessor::~AurevoProcessor()
{
    // Posted work checks this flag; the timer must not queue a load while we drain.
    alive->store (false);
    stopTimer();
    // A running load is asked to stop and waited for (with a time limit); one
    // that outlasts the wait finds the library's gate shut and touches neither
    // the library nor the engines again.
    irLibrary.close();
    // Hosts delete instances on the message thread (JUCE's Linux VST3 wrapper
    // holds the message manager lock), where the name table lives.
    zqpresets::forgetCurrentName (*this);
}

AurevoProcessor::ParamPointers AurevoProcessor::findParams (juce::AudioProcessorValueTreeState& tree)
{
    auto raw = [&tree] (const juce::String& id)
    {
        auto* value = tree.getRawParameterValue (id);
        auto* parameter = tree.getParameter (id);
        jassert (value != nullptr && parameter != nullptr);
        return RawParam (value, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    };

    ParamPointers p;
    for (int e = 0; e < numEngines; ++e)
    {
        auto& ep = p.engine[(size_t) e];
        ep.type = raw (pid (e, "type"));
        ep.decay = raw (pid (e, "decay"));
        ep.pre = raw (pid (e, "pre"));
        ep.tone = raw (pid (e, "tone"));
        ep.mod = raw (pid (e, "mod"));
        ep.p1 = raw (pid (e, "p1"));
        ep.p2 = raw (pid (e, "p2"));
        ep.level = raw (pid (e, "level"));
        ep.pan = raw (pid (e, "pan"));
        ep.on = raw (pid (e, "on"));
    }
    p.routing = raw ("routing");
    p.mix = raw ("mix");
    p.wet100 = raw ("wet100");
    p.infinite = raw ("infinite");
    return p;
}

const juce::String AurevoProcessor::getName() const { return "ZQ-Aurevo"; }

void AurevoProcessor::releaseResources() {}

bool AurevoProcessor::acceptsMidi() const { return false; }
bool AurevoProcessor::producesMidi() const { return false; }
bool AurevoProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* AurevoProcessor::createEditor()
{
    return new AurevoEditor (*this);
}

bool AurevoProcessor::hasEditor() const { return true; }

// Sounds are files, not programs: the host sees one fixed program. It carries the
// plug-in's name because validators reject a program list entry without one.
int AurevoProcessor::getNumPrograms() { return 1; }
int AurevoProcessor::getCurrentProgram() { return 0; }
void AurevoProcessor::setCurrentProgram (int) {}
const juce::String AurevoProcessor::getProgramName (int) { return getName(); }
void AurevoProcessor::changeProgramName (int, const juce::String&) {}

bool AurevoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

float AurevoProcessor::getMachineType (int engine) const
{
    return param.engine[(size_t) engine].type.load();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AurevoProcessor();
}
