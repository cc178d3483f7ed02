#include "GoldenSession.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace golden
{
namespace
{
juce::String e (int engine, const char* knob) { return "e" + juce::String (engine) + "_" + knob; }

int at (double rate, double seconds) { return (int) std::lround (rate * seconds); }

/** A session under construction: short calls for the table below. */
struct Build
{
    Session s;

    Build (const juce::String& name, double seconds, double rate = 48000.0)
    {
        s.name = name;
        s.rate = rate;
        s.frames = at (rate, seconds);
    }

    Build& set (const juce::String& id, float value)
    {
        s.initial.push_back ({ id, value });
        return *this;
    }
    /** A normalised value handed to the parameter as it is, at a time. */
    Build& moveRaw (double seconds, const juce::String& id, float normalised)
    {
        Event ev;
        ev.frame = at (s.rate, seconds);
        ev.settings.push_back ({ id, normalised, true });
        s.events.push_back (ev);
        return *this;
    }
    Build& load (int engine, IrFile file)
    {
        s.files.push_back ({ engine, file });
        return *this;
    }
    /** A plain move at a time in seconds. */
    Build& move (double seconds, const juce::String& id, float value)
    {
        Event ev;
        ev.frame = at (s.rate, seconds);
        ev.settings.push_back ({ id, value });
        s.events.push_back (ev);
        return *this;
    }
    Build& moveAtFrame (int frame, const juce::String& id, float value)
    {
        Event ev;
        ev.frame = frame;
        ev.settings.push_back ({ id, value });
        s.events.push_back (ev);
        return *this;
    }
    /** A move every `stepFrames` from `fromSeconds` to `toSeconds`, the value
        going in a straight line from `a` to `b`: a knob turned by hand. */
    Build& sweep (double fromSeconds, double toSeconds, int stepFrames, const juce::String& id, float a, float b)
    {
        const int first = at (s.rate, fromSeconds), last = at (s.rate, toSeconds);
        for (int f = first; f <= last; f += stepFrames)
            moveAtFrame (f, id, a + (b - a) * (float) (f - first) / (float) std::max (1, last - first));
        return *this;
    }
    Build& event (Event ev)
    {
        s.events.push_back (std::move (ev));
        return *this;
    }
    Build& blocks (int size, int prepared = 512)
    {
        s.block = size;
        s.prepared = prepared;
        return *this;
    }
    Build& randomBlocks (std::uint64_t seed, int maxBlock, int prepared)
    {
        s.randomBlocks = seed;
        s.randomMax = maxBlock;
        s.prepared = prepared;
        return *this;
    }
    Build& buses (int inputs, int outputs)
    {
        s.inputs = inputs;
        s.outputs = outputs;
        return *this;
    }
    Build& seed (std::uint64_t value)
    {
        s.input.seed = value;
        return *this;
    }
    Build& silence (double fromSeconds, double toSeconds)
    {
        s.input.silent.push_back ({ at (s.rate, fromSeconds), at (s.rate, toSeconds) });
        return *this;
    }
    Build& hostile (double seconds)
    {
        s.input.hostileAt.push_back (at (s.rate, seconds));
        return *this;
    }
    Build& throughState()
    {
        s.throughState = true;
        return *this;
    }
    Session done() const { return s; }
};

Event fileChange (double rate, double seconds, int engine, IrFile file)
{
    Event ev;
    ev.frame = at (rate, seconds);
    ev.files.push_back ({ engine, file });
    return ev;
}
} // namespace

float Names::machine (const juce::String& name) const
{
    const int i = machines.indexOf (name);
    if (i < 0)
        throw std::runtime_error ("no machine called " + name.toStdString());
    return (float) i;
}

float Names::routing (const juce::String& name) const
{
    const int i = routings.indexOf (name);
    if (i < 0)
        throw std::runtime_error ("no routing called " + name.toStdString());
    return (float) i;
}

std::vector<Session> sessions (const Names& n)
{
    std::vector<Session> list;
    auto add = [&list] (const Build& b) { list.push_back (b.done()); };

    const float IMPULSE = n.machine ("IMPULSE");
    const float HALL = n.machine ("HALL"), PLATE = n.machine ("PLATE"), ROOM = n.machine ("ROOM");
    const float CLOUD = n.machine ("CLOUD"), CHAMBER = n.machine ("CHAMBER");
    const float SERIE = n.routing ("SERIE"), PARALLELO = n.routing ("PARALLELO"), SPLIT = n.routing ("SPLIT");

    // Every machine of the table on both engines side by side, the second
    // with other knobs; the announced ones are silent, so only the dry part
    // sounds. IMPULSE plays a stereo response on engine 1 and a mono one on 2,
    // with ATTACK and REVERSE off as the machine box sets them.
    for (int m = 0; m < n.machines.size(); ++m)
    {
        Build b ("machine-" + n.machines[m], 1.5);
        b.set (e (1, "type"), (float) m).set (e (2, "type"), (float) m).set (e (2, "on"), 1.0f)
            .set ("routing", PARALLELO).set (e (1, "pre"), 40.0f)
            .set (e (2, "decay"), 0.3f).set (e (2, "pan"), -0.5f).set (e (2, "tone"), 0.7f).seed (100 + (std::uint64_t) m);
        if ((float) m == IMPULSE)
            b.set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f)
                .load (1, IrFile::stereo).load (2, IrFile::mono);
        add (b);
    }

    // IMPULSE alone: no response (silent), each kind of file, and the knobs
    // that shape the response at load (LENGTH, ATTACK, REVERSE).
    add (Build ("impulse-none", 1.0).set (e (1, "type"), IMPULSE).set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f));
    struct Kind { const char* name; IrFile file; };
    for (auto k : { Kind { "impulse-mono", IrFile::mono }, Kind { "impulse-stereo", IrFile::stereo },
                    Kind { "impulse-true-stereo", IrFile::trueStereo }, Kind { "impulse-resampled", IrFile::stereo44k } })
        add (Build (k.name, 1.5).set (e (1, "type"), IMPULSE).set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f)
                 .set (e (1, "pre"), 0.0f).load (1, k.file).seed (7));
    add (Build ("impulse-attack-reverse", 1.5).set (e (1, "type"), IMPULSE).set (e (1, "decay"), 0.6f)
             .set (e (1, "p1"), 0.5f).set (e (1, "p2"), 0.5f).load (1, IrFile::stereo));
    add (Build ("impulse-split-both", 1.5).set (e (1, "type"), IMPULSE).set (e (2, "type"), IMPULSE)
             .set (e (2, "on"), 1.0f).set ("routing", SPLIT)
             .set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f)
             .load (1, IrFile::mono).load (2, IrFile::trueStereo));

    // Every routing with both engines on, and SERIE with engine 1 off (engine
    // 2 then hears the input itself).
    struct Wiring { const char* name; float routing; bool engine1; };
    for (auto w : { Wiring { "routing-parallelo", PARALLELO, true }, Wiring { "routing-serie", SERIE, true },
                    Wiring { "routing-split", SPLIT, true }, Wiring { "routing-serie-engine1-off", SERIE, false } })
        add (Build (w.name, 2.0).set ("routing", w.routing).set (e (1, "type"), PLATE).set (e (2, "type"), CLOUD)
                 .set (e (1, "on"), w.engine1 ? 1.0f : 0.0f).set (e (2, "on"), 1.0f).set (e (2, "pre"), 80.0f).seed (11));

    // Knob moves during playback: each knob of engine 1 in turn, then SIZE
    // turned by hand (a move every block).
    {
        Build b ("knobs-hall", 4.0);
        b.set (e (1, "type"), HALL).seed (21);
        const char* knobs[] = { "decay", "pre", "p1", "p2", "tone", "mod", "level", "pan" };
        const float values[] = { 0.9f, 250.0f, 0.9f, 0.15f, 0.85f, 0.0f, -9.0f, -0.7f };
        for (int k = 0; k < 8; ++k)
            b.move (0.3 + 0.3 * k, e (1, knobs[k]), values[k]);
        b.move (2.7, e (1, "pre"), 0.0f).move (2.75, e (1, "level"), 3.0f).move (2.8, e (1, "pan"), 0.6f);
        b.sweep (3.0, 3.6, 512, e (1, "p1"), 0.9f, 0.2f);
        add (b);
    }
    add (Build ("knobs-cloud-sweeps", 2.0).blocks (64).set (e (1, "type"), CLOUD).set (e (2, "type"), ROOM)
             .set (e (2, "on"), 1.0f).seed (22)
             .sweep (0.2, 1.2, 256, e (1, "p1"), 0.5f, 1.0f)
             .sweep (0.4, 1.4, 320, e (1, "pre"), 20.0f, 400.0f)
             .sweep (0.6, 1.6, 448, e (2, "decay"), 0.55f, 0.1f)
             .sweep (0.3, 1.0, 192, e (2, "mod"), 0.45f, 1.0f));
    add (Build ("mix-send-infinite", 3.0).set (e (1, "type"), HALL).set (e (2, "type"), PLATE).set (e (2, "on"), 1.0f)
             .seed (23).move (0.3, "mix", 0.2f).move (0.6, "mix", 1.0f).move (0.9, "wet100", 1.0f)
             .move (1.2, "wet100", 0.0f).move (1.4, "infinite", 1.0f).move (2.4, "infinite", 0.0f)
             .move (2.8, "mix", 0.5f));
    add (Build ("knobs-impulse", 2.5).set (e (1, "type"), IMPULSE).set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f)
             .set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f)
             .load (1, IrFile::stereo).load (2, IrFile::trueStereo).seed (24)
             .move (0.3, e (1, "pre"), 200.0f).move (0.6, e (1, "tone"), 0.1f).move (0.9, e (1, "level"), -6.0f)
             .move (1.2, e (1, "pan"), 0.4f).move (1.5, "mix", 0.8f).move (1.8, e (2, "tone"), 0.9f)
             .sweep (0.5, 2.0, 512, e (2, "pre"), 0.0f, 600.0f));
    {
        // DECAY, P1 and P2 of an IMPULSE engine reshape its response: the load
        // is waited for (LENGTH 100 % to 48 % changes the status text).
        Event reshape;
        reshape.frame = at (48000.0, 1.0);
        reshape.settings = { { e (1, "decay"), 0.45f }, { e (1, "p1"), 0.6f }, { e (1, "p2"), 1.0f } };
        reshape.reshaped[0] = true;
        add (Build ("impulse-reshape", 2.0).set (e (1, "type"), IMPULSE).set (e (1, "decay"), 1.0f)
                 .set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f).load (1, IrFile::stereo).seed (25).event (reshape));
    }
    add (Build ("impulse-file-change", 3.0).set (e (1, "type"), IMPULSE).set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f)
             .load (1, IrFile::mono).seed (26)
             .event (fileChange (48000.0, 1.0, 1, IrFile::trueStereo))
             .event (fileChange (48000.0, 2.0, 1, IrFile::stereo44k)));

    // Machine changes mid-render; at block 64 the second change falls inside
    // the first one's fade.
    add (Build ("change-network-network", 2.2).blocks (64).set (e (1, "type"), HALL).seed (31)
             .move (0.7, e (1, "type"), PLATE).moveAtFrame (at (48000.0, 0.7) + 128, e (1, "type"), ROOM)
             .move (1.4, e (1, "type"), CLOUD).move (1.8, e (1, "type"), CHAMBER));
    add (Build ("change-network-impulse", 2.0).set (e (1, "type"), IMPULSE).set (e (1, "p1"), 0.0f)
             .set (e (1, "p2"), 0.0f).load (1, IrFile::stereo).seed (32)
             .move (0.0, e (1, "type"), HALL).move (1.0, e (1, "type"), IMPULSE));
    add (Build ("change-impulse-network", 2.4).set (e (1, "type"), IMPULSE).set (e (1, "p1"), 0.0f)
             .set (e (1, "p2"), 0.0f).load (1, IrFile::trueStereo).seed (33)
             .move (0.8, e (1, "type"), CHAMBER).move (1.6, e (1, "type"), IMPULSE));
    add (Build ("change-announced", 1.8).set (e (1, "type"), HALL).set (e (2, "type"), n.machine ("SPRING"))
             .set (e (2, "on"), 1.0f).seed (34)
             .move (0.6, e (1, "type"), n.machine ("SHIMMER")).move (1.2, e (1, "type"), PLATE)
             .move (0.9, e (2, "type"), ROOM));
    add (Build ("change-to-empty-impulse", 1.5).set (e (1, "type"), HALL).set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f)
             .seed (35).move (0.5, e (1, "type"), IMPULSE).move (1.0, e (1, "type"), CHAMBER));

    // Routing changes, the second inside the first one's crossover.
    add (Build ("routing-changes", 2.2).blocks (128).set (e (1, "type"), PLATE).set (e (2, "type"), HALL)
             .set (e (2, "on"), 1.0f).seed (41)
             .move (0.5, "routing", SERIE).move (1.0, "routing", SPLIT)
             .moveAtFrame (at (48000.0, 1.0) + 256, "routing", SERIE).move (1.6, "routing", PARALLELO));
    add (Build ("engine-on-off", 2.4).set ("routing", SERIE).set (e (1, "type"), HALL).set (e (2, "type"), PLATE)
             .seed (42).move (0.4, e (2, "on"), 1.0f).move (0.9, e (1, "on"), 0.0f).move (1.4, e (1, "on"), 1.0f)
             .move (1.8, e (2, "on"), 0.0f));

    // Sleep and wake: a short tail, seconds of exact silence (the engine falls
    // asleep; a machine change while asleep), then input again.
    add (Build ("sleep-wake-network", 6.0).set (e (1, "type"), ROOM).set (e (1, "decay"), 0.1f).set (e (1, "pre"), 0.0f)
             .seed (51).silence (0.5, 5.0).move (4.0, e (1, "type"), PLATE).move (5.2, e (2, "on"), 1.0f));
    add (Build ("sleep-wake-random-blocks", 6.0, 44100.0).randomBlocks (0x5eed3, 900, 512).set (e (1, "type"), ROOM)
             .set (e (1, "decay"), 0.1f).set (e (1, "pre"), 0.0f).set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f)
             .set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f).set (e (2, "pre"), 0.0f).load (2, IrFile::stereo)
             .seed (53).silence (0.5, 5.0));
    // A response that arrives while the engine sleeps wakes it to fade in.
    add (Build ("sleep-wake-impulse", 4.0).set (e (1, "type"), IMPULSE).set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f)
             .set (e (1, "pre"), 0.0f).load (1, IrFile::mono).seed (52).silence (0.3, 3.5)
             .event (fileChange (48000.0, 3.0, 1, IrFile::stereo)));

    // Host blocks: 1, 64, random (0-length and past the prepared maximum) and
    // always past it.
    add (Build ("blocks-1", 0.4).blocks (1).set (e (1, "type"), HALL).set (e (2, "type"), PLATE).set (e (2, "on"), 1.0f)
             .seed (61).move (0.2, e (1, "pre"), 90.0f).move (0.3, e (2, "type"), ROOM));
    add (Build ("blocks-64", 1.5).blocks (64).set ("routing", SERIE).set (e (1, "type"), HALL).set (e (2, "type"), CLOUD)
             .set (e (2, "on"), 1.0f).seed (62).move (0.5, e (1, "tone"), 0.2f).move (1.0, "mix", 0.7f));
    add (Build ("blocks-random", 3.0).randomBlocks (0x5eed1, 1600, 512).set (e (1, "type"), CHAMBER)
             .set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f)
             .load (2, IrFile::stereo).seed (63)
             .move (0.7, e (1, "type"), PLATE).move (1.5, "routing", SPLIT).move (2.0, e (1, "decay"), 0.8f)
             .move (2.3, e (2, "level"), -4.0f));
    add (Build ("blocks-random-true-stereo", 2.0).randomBlocks (0x5eed2, 1000, 256).set ("routing", SERIE)
             .set (e (1, "type"), IMPULSE).set (e (1, "p1"), 0.0f).set (e (1, "p2"), 0.0f).set (e (2, "type"), HALL)
             .set (e (2, "on"), 1.0f).load (1, IrFile::trueStereo).seed (64).move (1.0, e (2, "pan"), 0.3f));
    add (Build ("blocks-oversized", 1.5).blocks (1000, 128).set (e (1, "type"), HALL).set (e (2, "type"), IMPULSE)
             .set (e (2, "on"), 1.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f).load (2, IrFile::mono).seed (65)
             .move (0.75, e (1, "type"), CLOUD));

    // Buses: mono in, mono in and out, stereo in and mono out.
    add (Build ("bus-mono-in", 1.5).buses (1, 2).set (e (1, "type"), HALL).set (e (2, "type"), PLATE)
             .set (e (2, "on"), 1.0f).seed (71));
    add (Build ("bus-mono-mono", 1.5).buses (1, 1).set ("routing", SPLIT).set (e (1, "type"), ROOM)
             .set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f)
             .load (2, IrFile::mono).seed (72));
    add (Build ("bus-stereo-in-mono-out", 1.5).buses (2, 1).set (e (1, "type"), HALL).set (e (2, "type"), CLOUD)
             .set (e (2, "on"), 1.0f).set (e (2, "pan"), 0.8f).seed (73));

    // Other rates: at 44.1 kHz the 44.1 kHz file loads as it is; at 96 and
    // 192 kHz the files are resampled, and the machine fade is held at its cap.
    add (Build ("rate-44100", 2.0, 44100.0).set ("routing", SERIE).set (e (1, "type"), CLOUD)
             .set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f)
             .load (2, IrFile::stereo44k).seed (81).move (1.0, e (1, "p1"), 0.9f));
    add (Build ("rate-96000", 1.5, 96000.0).blocks (1024, 1024).set (e (1, "type"), HALL).set (e (2, "type"), IMPULSE)
             .set (e (2, "on"), 1.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f).load (2, IrFile::stereo).seed (82)
             .move (0.5, e (1, "type"), PLATE).move (0.8, "routing", SERIE).move (1.1, e (1, "pre"), 500.0f));

    add (Build ("rate-192000", 1.0, 192000.0).blocks (512, 512).set (e (1, "type"), CLOUD).set (e (2, "type"), IMPULSE)
             .set (e (2, "on"), 1.0f).set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f).load (2, IrFile::stereo44k).seed (83)
             .move (0.4, e (1, "type"), ROOM).move (0.7, "routing", SPLIT));

    // Hostile input: NaN, infinities and huge samples in one block, then in
    // the middle of another.
    add (Build ("hostile-input", 2.0).set (e (1, "type"), HALL).set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f)
             .set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f).load (2, IrFile::stereo).seed (91)
             .hostile (0.5).hostile (1.2 + 300.0 / 48000.0));

    // A host's NaN, infinities and values past the ends, on knobs, choices
    // and switches.
    {
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        add (Build ("hostile-parameters", 2.0).set (e (1, "type"), HALL).set (e (2, "type"), PLATE)
                 .set (e (2, "on"), 1.0f).seed (94)
                 .moveRaw (0.2, "mix", nan).moveRaw (0.4, e (1, "pre"), nan).moveRaw (0.5, e (1, "decay"), inf)
                 .moveRaw (0.6, e (2, "level"), -inf).moveRaw (0.7, e (1, "pan"), 2.0f).moveRaw (0.8, e (2, "tone"), -1.0f)
                 .moveRaw (0.9, e (1, "p1"), nan).moveRaw (1.0, e (2, "type"), nan).moveRaw (1.1, "routing", 7.0f)
                 .moveRaw (1.2, e (1, "on"), nan).moveRaw (1.3, "infinite", nan).moveRaw (1.4, "wet100", -3.0f)
                 .moveRaw (1.5, e (1, "mod"), nan).move (1.7, "mix", 0.5f).move (1.7, e (1, "pre"), 30.0f));
    }

    // The setup saved and restored into a fresh instance, and a re-preparation
    // in the middle of a render.
    add (Build ("state-restore", 1.5).throughState().set ("routing", SPLIT).set (e (1, "type"), CLOUD)
             .set (e (1, "decay"), 0.8f).set (e (1, "tone"), 0.3f).set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f)
             .set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f).set ("mix", 0.7f).set (e (1, "pan"), -0.25f)
             .load (2, IrFile::trueStereo).seed (92));
    {
        Event again;
        again.frame = at (48000.0, 1.0);
        again.reprepare = true;
        add (Build ("reprepare", 2.0).set (e (1, "type"), HALL).set (e (2, "type"), IMPULSE).set (e (2, "on"), 1.0f)
                 .set (e (2, "p1"), 0.0f).set (e (2, "p2"), 0.0f).load (2, IrFile::mono).seed (93).event (again));
    }

    return list;
}

} // namespace golden
