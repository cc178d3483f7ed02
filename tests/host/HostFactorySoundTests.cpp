// Every factory sound as the build wrote it, restored into the built VST3 as a
// host restores a session and fed a seeded drum loop peaking at -6 dBFS: the
// output must be finite, below 0 dBFS, and as loud as the other sounds of its
// machine within 3 dB, so stepping through a machine's sounds never jumps in
// level. The checks run over the table's rows, so a new row needs no new code.

#include "HostedSound.h"
#include "ComponentState.h"
#include "FactoryTable.h"
#include "ImpulseFiles.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace
{
constexpr double loopSeconds = 4.0;    // two bars at 120 bpm
constexpr double tailSeconds = 3.0;
constexpr double spreadDb = 3.0;
constexpr double t30Tolerance = 0.2;   // the table's T30 against the measured one

/** The T30 a row's use states at its end ("..., 1.6 s"), or 0 when it states none. */
double statedT30 (const factory_table::Row& row)
{
    const auto use = row.use.trim();
    if (! use.endsWith (" s"))
        return 0.0;
    const auto number = use.dropLastCharacters (2).fromLastOccurrenceOf (" ", false, false);
    return number.containsOnly ("0123456789.") ? number.getDoubleValue() : 0.0;
}

/** Kick on the beats 1 and 3, snare on 2 and 4, closed hi-hat on every eighth,
    all from seeded noise and sines, scaled to a peak of -6 dBFS. */
Stereo drumLoop()
{
    const double fs = 48000.0;
    const auto n = (std::size_t) ((loopSeconds + tailSeconds) * fs);
    Stereo s { acoustics::Signal (n, 0.0f), acoustics::Signal (n, 0.0f) };
    juce::Random rng (2024);
    const auto beat = (std::size_t) (0.5 * fs);

    for (std::size_t b = 0; b < 8; ++b)
    {
        const auto at = b * beat;
        if (b % 2 == 0)   // kick: a falling sine
        {
            double phase = 0.0;
            for (std::size_t i = 0; i < (std::size_t) (0.3 * fs); ++i)
            {
                const double t = (double) i / fs;
                phase += 2.0 * juce::MathConstants<double>::pi * (50.0 + 90.0 * std::exp (-t / 0.04)) / fs;
                const auto v = (float) (std::sin (phase) * std::exp (-t / 0.12));
                s.L[at + i] += v;
                s.R[at + i] += v;
            }
        }
        else              // snare: a tone and noise
            for (std::size_t i = 0; i < (std::size_t) (0.2 * fs); ++i)
            {
                const double t = (double) i / fs;
                const auto env = (float) std::exp (-t / 0.05);
                const auto tone = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * t);
                s.L[at + i] += env * (0.4f * tone + 0.6f * (rng.nextFloat() * 2.0f - 1.0f));
                s.R[at + i] += env * (0.4f * tone + 0.6f * (rng.nextFloat() * 2.0f - 1.0f));
            }

        for (std::size_t h = 0; h < 2; ++h)   // hat: differenced noise, a little to the right
        {
            const auto hat = at + h * beat / 2;
            float last = 0.0f;
            for (std::size_t i = 0; i < (std::size_t) (0.05 * fs); ++i)
            {
                const auto noise = rng.nextFloat() * 2.0f - 1.0f;
                const auto v = 0.25f * (noise - last) * (float) std::exp (-(double) i / (0.012 * fs));
                last = noise;
                s.L[hat + i] += 0.7f * v;
                s.R[hat + i] += v;
            }
        }
    }

    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max ({ peak, std::abs (s.L[i]), std::abs (s.R[i]) });
    const auto gain = juce::Decibels::decibelsToGain (-6.0f) / peak;
    for (std::size_t i = 0; i < n; ++i)
    {
        s.L[i] *= gain;
        s.R[i] *= gain;
    }
    return s;
}

/** The state block a sound file holds (the framework's base64 in a ZQSUONO element). */
juce::MemoryBlock stateOf (const juce::File& file)
{
    juce::MemoryBlock block;
    const auto xml = juce::XmlDocument::parse (file);
    if (xml != nullptr && xml->hasTagName ("ZQSUONO"))
        block.fromBase64Encoding (xml->getAllSubText().trim());
    return block;
}

struct Measured
{
    juce::String machine, name;
    double rmsDb = 0.0, peakDb = 0.0, tailDb = 0.0;
    double t30 = 0.0, brightnessDb = 0.0;
};

/** Energy of the wet response above 2 kHz against below 500 Hz, in dB: how
    bright the tail sounds (TONE, the damping and the machine together). */
double brightnessDb (const acoustics::Signal& x, double fs)
{
    const auto high = acoustics::bandPass (x, 2000.0, 16000.0, fs);
    const auto low = acoustics::bandPass (x, 60.0, 500.0, fs);
    double eh = 0.0, el = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        eh += (double) high[i] * high[i];
        el += (double) low[i] * low[i];
    }
    return 10.0 * std::log10 ((eh + 1.0e-30) / (el + 1.0e-30));
}

class FactorySoundRenders : public HostedSound
{
protected:
    /** Renders one row's sound file; false (with the test failed) when it cannot.
        With `wetImpulse` the sound is set to 100 % MIX and answers an impulse,
        long enough for the longest decay to fall by 35 dB. */
    bool renderRow (const factory_table::Row& row, Stereo& out, bool wetImpulse = false)
    {
        reload();
        const auto file = juce::File (AUREVO_FACTORY_SOUNDS_DIR).getChildFile (row.machine).getChildFile (row.name + ".zqsuono");
        auto block = stateOf (file);
        EXPECT_FALSE (block.isEmpty()) << file.getFullPathName();
        if (block.isEmpty())
            return false;

        juce::StringArray responses { "", "" };
        if (row.response.isNotEmpty())
        {
            // The sound names the response where the package installs it; here
            // it plays the build's copy of that very file.
            auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            EXPECT_NE (state, nullptr);
            if (state == nullptr)
                return false;
            EXPECT_EQ (state->getStringAttribute ("ir1"),
                       juce::File (AUREVO_SOUNDS_IR_DIR).getChildFile (row.response).getFullPathName());
            responses.set (0, juce::File (AUREVO_FACTORY_IR_DIR).getChildFile (row.response).getFullPathName());
            state->setAttribute ("ir1", responses[0]);
            block.reset();
            juce::AudioProcessor::copyXmlToBinary (*state, block);
        }

        ComponentState component (*plugin);
        EXPECT_TRUE (component.isValid());
        if (! component.isValid())
            return false;
        component.restore (block);

        plugin->prepareToPlay (fs, 512);
        prepared = true;
        juce::String error;
        if (row.response.isNotEmpty() && ! impulse_files::waitUntilPlaying (*plugin, responses, 512, fs, error))
        {
            ADD_FAILURE() << error;
            return false;
        }
        if (wetImpulse)
        {
            set ("mix", "100%");
            settle();
            out = render (impulse (14.0, 0.5f));
        }
        else
            out = render (drumLoop());
        return true;
    }
};
} // namespace

TEST_F (FactorySoundRenders, EachIsCleanAndAsLoudAsTheOthersOfItsMachine)
{
    std::vector<factory_table::Row> rows;
    juce::String error;
    ASSERT_TRUE (factory_table::read (juce::File (AUREVO_FACTORY_SOUNDS_TABLE), rows, error)) << error;

    const auto input = drumLoop();
    std::vector<Measured> measured;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name.toStdString());
        Stereo out;
        ASSERT_TRUE (renderRow (row, out));

        double energy = 0.0, inEnergy = 0.0, tailEnergy = 0.0;
        // The 300 ms after the loop's last hit has ended (a hat at 3.75 s, 50 ms long).
        const auto tailStart = (std::size_t) (3.8 * fs), tailEnd = (std::size_t) (4.1 * fs);
        float peak = 0.0f;
        bool finite = true;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            finite = finite && std::isfinite (out.L[i]) && std::isfinite (out.R[i]);
            peak = std::max ({ peak, std::abs (out.L[i]), std::abs (out.R[i]) });
            energy += (double) out.L[i] * out.L[i] + (double) out.R[i] * out.R[i];
            inEnergy += (double) input.L[i] * input.L[i] + (double) input.R[i] * input.R[i];
            if (i >= tailStart && i < tailEnd)
                tailEnergy += (double) out.L[i] * out.L[i] + (double) out.R[i] * out.R[i];
        }
        const auto tailDb = 10.0 * std::log10 (tailEnergy / (2.0 * (double) (tailEnd - tailStart)) + 1.0e-30);
        // The reverb plays (an IMPULSE sound whose response never loaded, or a
        // silent machine, gives exact zeros once the dry input stops).
        EXPECT_GT (tailDb, -100.0);
        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 1.0f);
        Stereo wet;
        ASSERT_TRUE (renderRow (row, wet, true));
        // Each does what its row says: the decay the table states is the one heard.
        const auto stated = statedT30 (row);
        EXPECT_GT (stated, 0.0) << "the use ends with its T30";
        EXPECT_NEAR (acoustics::t30 (wet.L, fs), stated, t30Tolerance * stated);
        measured.push_back ({ row.machine, row.name, 10.0 * std::log10 (energy / (2.0 * (double) out.size()) + 1.0e-30),
                              juce::Decibels::gainToDecibels ((double) peak, -200.0), tailDb,
                              acoustics::t30 (wet.L, fs), brightnessDb (wet.L, fs) });
        if (&row == &rows.front())
            std::printf ("input: %.2f dBFS RMS\n", 10.0 * std::log10 (inEnergy / (2.0 * (double) out.size())));
    }

    std::map<juce::String, std::pair<double, double>> range;   // machine: quietest, loudest
    for (const auto& m : measured)
    {
        auto [it, isNew] = range.emplace (m.machine, std::make_pair (m.rmsDb, m.rmsDb));
        it->second = { std::min (it->second.first, m.rmsDb), std::max (it->second.second, m.rmsDb) };
        std::printf ("%-8s %-28s RMS %7.2f dBFS  peak %6.2f dBFS  tail %7.2f dBFS  T30 %5.2f s  highs %6.1f dB\n",
                     m.machine.toRawUTF8(), m.name.toRawUTF8(), m.rmsDb, m.peakDb, m.tailDb, m.t30, m.brightnessDb);
    }
    for (const auto& [machine, r] : range)
        EXPECT_LE (r.second - r.first, spreadDb) << machine << ": " << r.first << " to " << r.second << " dBFS RMS";
}
