#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** One fixed render: a fresh processor, its buses and rate, the host's blocks,
    the input, and what happens to the parameters and the impulse responses at
    which frame. Everything a session does goes through the processor's public
    interface, so the same table renders before and after a rework of its
    inside. */
namespace golden
{
/** A parameter by its identifier, set to a value in its own units (a choice
    by its index, a switch 0 or 1), as a host automates it; or, `normalised`,
    handed to the parameter as it is (a host's NaN or a value past the ends). */
struct Setting
{
    juce::String id;
    float value;
    bool normalised = false;
};

/** The responses the harness writes for itself (seeded decaying noise). */
enum class IrFile
{
    mono,        // 1 channel, 0.4 s, 48 kHz
    stereo,      // 2 channels, 0.5 s, 48 kHz
    trueStereo,  // 4 channels, 0.3 s, 48 kHz
    stereo44k,   // 2 channels, 0.35 s, 44.1 kHz: resampled at any other rate
};

struct IrChoice
{
    int engine;
    IrFile file;
};

/** Applied before the first block that starts at or after `frame`. The host's
    blocks stop while the responses named here load; audio goes on only once
    the processor reports them, so where they land never depends on timing. */
struct Event
{
    int frame = 0;
    std::vector<Setting> settings;
    /** New files, each waited for until its engine's status names it. */
    std::vector<IrChoice> files;
    /** Engines whose settings above reshape the response (DECAY, P1, P2 of an
        IMPULSE engine): waited for until their status text changes. */
    std::array<bool, 2> reshaped {};
    /** releaseResources and prepareToPlay again, at the same rate and size. */
    bool reprepare = false;
};

/** The input: a fixed program of noise bursts, clicks and a sine per second,
    from seeded generators, with stretches of silence and, optionally, one
    short run of hostile samples (NaN, infinities, huge values). */
struct Input
{
    std::uint64_t seed = 1;
    /** Frame ranges [from, to) forced to exact zeros. */
    std::vector<std::array<int, 2>> silent;
    /** First frame of the hostile run, or -1. */
    std::vector<int> hostileAt;
};

struct Session
{
    juce::String name;
    double rate = 48000.0;
    int inputs = 2, outputs = 2;
    int frames = 0;
    /** samplesPerBlock given to prepareToPlay. */
    int prepared = 512;
    /** Fixed host block size, used when randomBlocks is 0. */
    int block = 512;
    /** Seed of random host blocks from 0 to randomMax frames (0-length ones
        included), or 0 for fixed blocks. */
    std::uint64_t randomBlocks = 0;
    int randomMax = 0;
    Input input;
    /** Set before preparation. */
    std::vector<Setting> initial;
    /** Chosen after preparation and waited for before the first block. */
    std::vector<IrChoice> files;
    /** The whole setup is saved with getStateInformation and restored into a
        fresh instance, which renders (it waits for its own loads). */
    bool throughState = false;
    std::vector<Event> events;
};

/** Identifiers and choice indices read from a processor's parameters, so
    the table names machines and routings as the user sees them. */
struct Names
{
    juce::StringArray machines, routings;

    float machine (const juce::String& name) const;
    float routing (const juce::String& name) const;
};

/** The fixed table, every machine of the "type" choice included. */
std::vector<Session> sessions (const Names& names);

} // namespace golden
