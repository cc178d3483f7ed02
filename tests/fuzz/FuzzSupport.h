#pragma once

#include "PluginProcessor.h"
#include "StateText.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

/** What every fuzz target shares: the framework set up on the fuzzer's thread
    (which is then the message thread, as the host's would be) and one
    processor for the whole process, made once because making one costs far
    more than any input. */
namespace fuzzing
{
class Rig
{
public:
    Rig() { fresh = stateOf (processor); }

    /** Puts the processor back in its fresh state, so an input's result never
        depends on the inputs before it. */
    void reset() { processor.setStateInformation (fresh.getData(), (int) fresh.getSize()); }

    static juce::MemoryBlock stateOf (AurevoProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    /** A saved state must restore to itself: save, restore, save again, and
        the two blocks are the same bytes; and the restore must take the block
        (one it refused would leave the state as it was, the same bytes too). */
    void checkRoundTrip()
    {
        const auto saved = stateOf (processor);
        if (statetext::readStateBlock (saved.getData(), (int) saved.getSize()) == nullptr)
            fail ("a saved state is refused by the restore", saved, saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto again = stateOf (processor);
        if (saved != again)
            fail ("a saved state does not restore to itself", saved, again);
    }

    [[noreturn]] static void fail (const char* what, const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        std::fprintf (stderr, "\n%s\nfirst:  %s\nsecond: %s\n", what,
                      a.toString().toRawUTF8(), b.toString().toRawUTF8());
        std::abort();
    }

    [[noreturn]] static void fail (const juce::String& what)
    {
        std::fprintf (stderr, "\n%s\n", what.toRawUTF8());
        std::abort();
    }

private:
    juce::ScopedJuceInitialiser_GUI framework;

public:
    AurevoProcessor processor;

private:
    juce::MemoryBlock fresh;
};

/** The process's one rig, made on first use and gone at exit (the processor
    before the framework). */
inline Rig& rig()
{
    static Rig instance;
    return instance;
}
} // namespace fuzzing
