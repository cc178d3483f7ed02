#pragma once

// A loaded instance of the built VST3, fed in blocks and set through its hosted
// parameters as a DAW does, for the acoustic checks through the real binary.

#include "Acoustics.h"
#include "HostFixture.h"

#include <algorithm>

struct Stereo
{
    acoustics::Signal L, R;
    std::size_t size() const { return L.size(); }
};

class HostedSound : public HostedPlugin
{
protected:
    static constexpr double fs = 48000.0;
    static constexpr std::size_t second = 48000;

    void SetUp() override
    {
        HostedPlugin::SetUp();
        plugin = load (fs, 512);
        ASSERT_NE (plugin, nullptr);
    }

    /** Swaps in a freshly loaded instance, for a reference rendered from a clean start. */
    void reload()
    {
        plugin = load (fs, 512);
        prepared = false;
        ASSERT_NE (plugin, nullptr);
    }

    /** Sets a parameter from the text a user would type, as the host's generic editor does. */
    void set (const char* id, const char* text)
    {
        auto* p = byId (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        setNormalised (*p, p->getValueForText (text));
    }

    /** Sends the plug-in a raw normalised value, as host automation does (even a bad one). */
    void setNormalised (const char* id, float value)
    {
        auto* p = byId (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        setNormalised (*p, value);
    }

    Stereo render (const Stereo& in, int block = 512)
    {
        if (! prepared)
        {
            plugin->prepareToPlay (fs, 512);
            prepared = true;
        }
        Stereo out { acoustics::Signal (in.size()), acoustics::Signal (in.size()) };
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (std::size_t pos = 0; pos < in.size(); pos += (std::size_t) block)
        {
            const int n = (int) std::min<std::size_t> ((std::size_t) block, in.size() - pos);
            buffer.setSize (2, n, false, false, true);
            std::copy_n (in.L.data() + pos, n, buffer.getWritePointer (0));
            std::copy_n (in.R.data() + pos, n, buffer.getWritePointer (1));
            plugin->processBlock (buffer, midi);
            std::copy_n (buffer.getReadPointer (0), n, out.L.data() + pos);
            std::copy_n (buffer.getReadPointer (1), n, out.R.data() + pos);
        }
        return out;
    }

    static Stereo silence (double seconds)
    {
        const auto n = (std::size_t) (seconds * fs);
        return { acoustics::Signal (n, 0.0f), acoustics::Signal (n, 0.0f) };
    }

    static Stereo impulse (double seconds, float amplitude = 1.0f)
    {
        auto s = silence (seconds);
        s.L[0] = s.R[0] = amplitude;
        return s;
    }

    /** Lets the fades of the first block after preparation finish. */
    void settle() { render (silence (0.2)); }

    /** Only engine 1 is heard: engine 2 keeps running but at level "-inf". */
    void engine1Alone()
    {
        set ("e2_level", "-30");
        set ("mix", "1");
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    bool prepared = false;

private:
    static void setNormalised (juce::AudioProcessorParameter& p, float value)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (value);
        p.endChangeGesture();
    }
};

/** Independent noise on both sides for burstSeconds, then silence. */
inline Stereo noiseBurst (double seconds, double burstSeconds, float amplitude)
{
    juce::Random rng (5);
    const auto n = (std::size_t) (seconds * 48000.0);
    Stereo s { acoustics::Signal (n, 0.0f), acoustics::Signal (n, 0.0f) };
    for (std::size_t i = 0; i < (std::size_t) (burstSeconds * 48000.0); ++i)
    {
        s.L[i] = amplitude * (rng.nextFloat() * 2.0f - 1.0f);
        s.R[i] = amplitude * (rng.nextFloat() * 2.0f - 1.0f);
    }
    return s;
}

/** Three short plucked-noise bursts: something a reverb must answer on both sides. */
inline Stereo phrase (double seconds, float amplitude = 0.1f)
{
    juce::Random rng (3);
    const auto n = (std::size_t) (seconds * 48000.0);
    Stereo s { acoustics::Signal (n, 0.0f), acoustics::Signal (n, 0.0f) };
    for (std::size_t at : { std::size_t { 0 }, std::size_t { 12000 }, std::size_t { 30000 } })
        for (std::size_t i = 0; i < 2400 && at + i < n; ++i)
        {
            const float env = amplitude * std::exp (-(float) i / 400.0f);
            s.L[at + i] = env * (rng.nextFloat() * 2.0f - 1.0f);
            s.R[at + i] = env * (rng.nextFloat() * 2.0f - 1.0f);
        }
    return s;
}

inline Stereo scaled (Stereo s, float g)
{
    for (auto& x : s.L) x *= g;
    for (auto& x : s.R) x *= g;
    return s;
}

inline void append (Stereo& s, const Stereo& more)
{
    s.L.insert (s.L.end(), more.L.begin(), more.L.end());
    s.R.insert (s.R.end(), more.R.begin(), more.R.end());
}

inline bool allZero (const acoustics::Signal& s)
{
    return std::all_of (s.begin(), s.end(), [] (float x) { return x == 0.0f; });
}

inline double energy (const Stereo& s)
{
    return acoustics::rms (s.L, 0, s.size()) + acoustics::rms (s.R, 0, s.size());
}
