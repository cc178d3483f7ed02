/*
 * Plays a Session through an AurevoProcessor as a host would and collects the output. Parameters
 * are set before preparation, response files are chosen after it, then the input goes through
 * block by block with events applied between blocks. Where a load is expected, the render stops
 * and runs the message loop until the engine's status text shows it. Helpers throw on trouble, and
 * render turns the exception into the error text of its result.
 */
#include "GoldenRender.h"
#include "GoldenSignals.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace golden
{
namespace
{
// A response of under a second loads in milliseconds; this only ends a wait
// for a load that never comes (then the session fails, it does not guess).
constexpr int loadWaitSlices = 3000;
// 3000 slices of 10 ms limit one wait to about 30 seconds.
constexpr int loadWaitSliceMs = 10;

void apply (AurevoProcessor& p, const Setting& s)
{
    auto* param = p.parameters.getParameter (s.id);
    if (param == nullptr)
        throw std::runtime_error ("no parameter " + s.id.toStdString());
    // A normalised value skips the conversion, so a NaN or a 7.0 is handed over unchanged.
    param->setValueNotifyingHost (s.normalised ? s.value : param->convertTo0to1 (s.value));
}

/** Runs the message loop (the processor's timer queues loads there) until
    `done` holds for the engine's status text. */
bool waitForStatus (AurevoProcessor& p, int engine, const std::function<bool (const juce::String&)>& done)
{
    for (int i = 0; i < loadWaitSlices; ++i)
    {
        if (done (p.getIrStatus (engine)))
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (loadWaitSliceMs);
    }
    return done (p.getIrStatus (engine));
}

/** The status of an engine playing `file` begins with the file's name. */
bool names (const juce::String& status, const juce::File& file)
{
    // The two spaces end the name: without them "golden-stereo" would also match a status that
    // begins with "golden-stereo-44k".
    return status.startsWith (file.getFileNameWithoutExtension() + "  ");
}

// Requests all the files before waiting for the first, so the loads of two engines can overlap.
// Sessions count engines from 1, the processor from 0. A file absent from the map makes at()
// throw, which fails the session.
void choose (AurevoProcessor& p, const std::vector<IrChoice>& choices, const std::map<IrFile, juce::File>& responses)
{
    for (const auto& c : choices)
        p.setIrFile (c.engine - 1, responses.at (c.file));
    for (const auto& c : choices)
    {
        const auto& file = responses.at (c.file);
        if (! waitForStatus (p, c.engine - 1, [&file] (const juce::String& s) { return names (s, file); }))
            throw std::runtime_error ("engine " + std::to_string (c.engine) + " never played "
                                      + file.getFileName().toStdString() + " (status: \""
                                      + p.getIrStatus (c.engine - 1).toStdString() + "\")");
    }
}

/** A fresh instance on the session's buses, as a host sets them up before preparing. */
std::unique_ptr<AurevoProcessor> withBuses (const Session& s)
{
    auto p = std::make_unique<AurevoProcessor>();
    p->setPlayConfigDetails (s.inputs, s.outputs, s.rate, s.prepared);
    // setPlayConfigDetails returns nothing, so a refused layout has to be read from the channel
    // counts.
    if (p->getTotalNumInputChannels() != s.inputs || p->getTotalNumOutputChannels() != s.outputs)
        throw std::runtime_error ("the processor refused " + std::to_string (s.inputs) + " in, "
                                  + std::to_string (s.outputs) + " out");
    return p;
}

/** The host's block sizes: fixed, or seeded. A tenth of random blocks are
    empty, a tenth a few frames, the rest anything up to randomMax. */
class BlockSizes
{
public:
    explicit BlockSizes (const Session& s) : session (s), random (s.randomBlocks) {}

    /** Random blocks start with an empty one: it must not count as the first. */
    int next()
    {
        if (session.randomBlocks == 0)
            return session.block;
        if (std::exchange (first, false))
            return 0;
        const int kind = random.below (10);
        if (kind == 0)
            return 0;
        if (kind == 1)
            return 1 + random.below (8);
        return 1 + random.below (session.randomMax);
    }

private:
    // Held by reference, so the session must outlive this object.
    const Session& session;
    Random random;
    bool first = true;
};
} // namespace

// A missing parameter, or one that is not a choice, leaves its list empty; Names::machine or
// Names::routing then throws at the first lookup.
Names readNames()
{
    AurevoProcessor p;
    Names names;
    if (auto* type = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("e1_type")))
        names.machines = type->choices;
    if (auto* routing = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("routing")))
        names.routings = routing->choices;
    return names;
}

Rendered render (const Session& s, const std::map<IrFile, juce::File>& responses)
{
    Rendered result;
    try
    {
        auto p = withBuses (s);
        for (const auto& setting : s.initial)
            apply (*p, setting);
        p->prepareToPlay (s.rate, s.prepared);
        choose (*p, s.files, responses);

        // The first instance serves only to produce the state, saved once its files have loaded.
        // It is destroyed before its successor is built, and the state goes in before preparation.
        if (s.throughState)
        {
            juce::MemoryBlock state;
            p->getStateInformation (state);
            p->releaseResources();
            p.reset();
            p = withBuses (s);
            p->setStateInformation (state.getData(), (int) state.getSize());
            p->prepareToPlay (s.rate, s.prepared);
            // The restored instance loads the files its state names itself.
            for (const auto& c : s.files)
            {
                const auto& file = responses.at (c.file);
                if (! waitForStatus (*p, c.engine - 1, [&file] (const juce::String& st) { return names (st, file); }))
                    throw std::runtime_error ("the restored instance never played " + file.getFileName().toStdString());
            }
        }

        auto events = s.events;
        // The table may list events out of order, as overlapping sweeps do. A stable sort keeps
        // the listed order for events on the same frame, so the later setting is applied last.
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.frame < b.frame; });

        const auto input = makeInput (s);
        const int channels = std::max (s.inputs, s.outputs);
        const int longest = std::max (s.block, std::max (s.randomMax, 1));
        std::vector<std::vector<float>> host ((size_t) channels, std::vector<float> ((size_t) longest));
        std::vector<float*> pointers;
        for (auto& ch : host)
            pointers.push_back (ch.data());
        juce::MidiBuffer midi;
        result.samples.assign ((size_t) s.frames * (size_t) s.outputs, 0.0f);

        BlockSizes sizes (s);
        size_t nextEvent = 0;
        for (int pos = 0; pos < s.frames;)
        {
            // With blocks of 512, an event at frame 14400 (0.3 s at 48 kHz) waits for the block at
            // 14848. An event past the start of the last block is not applied.
            for (; nextEvent < events.size() && events[nextEvent].frame <= pos; ++nextEvent)
            {
                const auto& ev = events[nextEvent];
                // Read before the settings change: taken later, it could already hold the new
                // text, and the wait for a difference would time out.
                juce::String before[2] = { p->getIrStatus (0), p->getIrStatus (1) };
                for (const auto& setting : ev.settings)
                    apply (*p, setting);
                for (int e = 0; e < 2; ++e)
                    if (ev.reshaped[(size_t) e]
                        && ! waitForStatus (*p, e, [&] (const juce::String& st) { return st != before[e]; }))
                        throw std::runtime_error ("engine " + std::to_string (e + 1) + " never reloaded its response");
                choose (*p, ev.files, responses);
                if (ev.reprepare)
                {
                    p->releaseResources();
                    p->prepareToPlay (s.rate, s.prepared);
                }
            }

            // The last block is cut to fit: 72000 frames in blocks of 512 end with one of 320.
            const int n = std::min (sizes.next(), s.frames - pos);
            for (int ch = 0; ch < channels; ++ch)
            {
                float* to = pointers[(size_t) ch];
                if (ch < s.inputs)
                    std::copy_n (input.getReadPointer (ch, pos), n, to);
                else
                    std::fill_n (to, n, 0.0f);
            }
            // Wraps the host arrays without copying, so output overwrites input in place. Channels
            // without an input are therefore zeroed again before each block.
            juce::AudioBuffer<float> block (pointers.data(), channels, n);
            p->processBlock (block, midi);
            // In a stereo session, frame 10 of channel 1 lands at index 21.
            for (int ch = 0; ch < s.outputs; ++ch)
                for (int i = 0; i < n; ++i)
                    result.samples[(size_t) (pos + i) * (size_t) s.outputs + (size_t) ch] = pointers[(size_t) ch][i];
            pos += n;
        }
        p->releaseResources();
    }
    catch (const std::exception& failure)
    {
        // Drops a partial render, so a failed session carries an error and no samples.
        result.samples.clear();
        result.error = failure.what();
    }
    return result;
}

} // namespace golden
