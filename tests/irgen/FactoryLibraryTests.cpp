// The factory library, checked on the files the build wrote: format and limits,
// the rooms' decay against Eyring's formula for their geometry, the arrival
// times of the direct sound and first reflections, the stereo pairs'
// decorrelation, and that two runs of the generator write the same bytes.

#include "Acoustics.h"
#include "FactoryFiles.h"
#include "Library.h"
#include "MenuText.h"
#include "ir/IrMenu.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
struct Entry
{
    const char* file;
    int channels;
};

std::vector<Entry> everyFile()
{
    std::vector<Entry> files;
    for (const auto& room : irgen::rooms)
    {
        files.push_back ({ room.file, 2 });
        if (room.trueStereoFile != nullptr)
            files.push_back ({ room.trueStereoFile, 4 });
    }
    files.push_back ({ irgen::plate.file, 2 });
    files.push_back ({ irgen::springTank.file, 2 });
    return files;
}

/** Eyring's time with air absorption, from the room's own numbers. */
double eyring (const irgen::Room& room, int band)
{
    const auto& s = room.size;
    const double area[] = { s.y * s.z, s.y * s.z, s.x * s.z, s.x * s.z, s.x * s.y, s.x * s.y };
    double total = 0.0, absorbed = 0.0;
    for (int w = 0; w < irgen::numSurfaces; ++w)
    {
        total += area[w];
        absorbed += area[w] * room.absorption[(size_t) w][(size_t) band];
    }
    const double volume = s.x * s.y * s.z;
    return 0.161 * volume / (-total * std::log (1.0 - absorbed / total) + 4.0 * irgen::airAttenuation[(size_t) band] * volume);
}

double distance (const irgen::Point& a, const irgen::Point& b)
{
    return std::hypot (a.x - b.x, a.y - b.y, a.z - b.z);
}

/** The middle of the octave around fc, up to where the generator's crossover
    to the next octave starts (3/8 octave each side), cut out exactly
    (zero-phase, in the frequency domain) so no neighbouring octave's decay
    leaks in through a skirt. */
std::vector<std::vector<float>> octaveCores (const std::vector<float>& x, const std::vector<double>& centres, double fs)
{
    int order = 1;
    while ((size_t) (1 << order) < 2 * x.size())
        ++order;
    juce::dsp::FFT fft (order);
    const size_t n = (size_t) 1 << order;
    std::vector<float> spectrum (2 * n, 0.0f);
    std::copy (x.begin(), x.end(), spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data(), true);
    std::vector<std::vector<float>> bands;
    for (double fc : centres)
    {
        std::vector<float> band (spectrum);
        for (size_t k = 0; k <= n / 2; ++k)
        {
            // Flat to 0.3 octave each side, then a raised cosine out to 0.375:
            // a hard edge would smear the direct sound over the tail.
            const double octaves = std::abs (std::log2 (std::max ((double) k, 0.5) * fs / (double) n / fc));
            const double edge = std::clamp ((octaves - 0.3) / 0.075, 0.0, 1.0);
            const auto gain = (float) (0.5 + 0.5 * std::cos (M_PI * edge));
            band[2 * k] *= gain;
            band[2 * k + 1] *= gain;
        }
        fft.performRealOnlyInverseTransform (band.data());
        band.resize (x.size());
        bands.push_back (std::move (band));
    }
    return bands;
}

int arrivalSample (double metres) { return (int) std::lround (metres / irgen::speedOfSound * irgen::sampleRate); }

/** Largest normalised cross-correlation of a and b over lags up to maxLag,
    on [from, from + count). */
double correlationPeak (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t count, int maxLag)
{
    double best = 0.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = from; i < from + count; ++i)
        {
            const double x = a[i], y = b[(size_t) ((long) i + lag)];
            ab += x * y; aa += x * x; bb += y * y;
        }
        best = std::max (best, std::abs (ab) / std::sqrt (aa * bb + 1e-300));
    }
    return best;
}
} // namespace

TEST (FactoryLibrary, EveryFileIs48kHz24BitAtMostTwelveSecondsPeakBelowFullScaleWithoutDc)
{
    for (const auto& entry : everyFile())
    {
        SCOPED_TRACE (entry.file);
        const auto r = factory::read (entry.file);
        ASSERT_EQ ((int) r.channels.size(), entry.channels);
        EXPECT_EQ (r.sampleRate, 48000.0);
        EXPECT_EQ (r.bitsPerSample, 24);
        EXPECT_LE (r.channels[0].size(), (size_t) (12 * 48000));
        EXPECT_GE (r.channels[0].size(), (size_t) (48000 / 4));
        float peak = 0.0f;
        for (const auto& c : r.channels)
        {
            peak = std::max (peak, acoustics::peak (c));
            double sum = 0.0;
            for (float v : c)
                sum += v;
            EXPECT_LT (std::abs (sum / (double) c.size()), 1e-6) << "DC";
            // The fade at the end leaves no step for the loader's trim to keep.
            EXPECT_LT (std::abs (c.back()), 1e-6f);
        }
        EXPECT_LT (peak, 0.9f);   // -1 dBFS is 0.891
        EXPECT_GT (peak, 0.88f);
    }
}

TEST (FactoryLibrary, EachRoomDecaysPerOctaveAtItsEyringTime)
{
    // Each octave is measured over its core, short of the crossovers: where
    // adjacent octaves decay at very different rates (air absorption above
    // 2 kHz in the large spaces), a whole-octave analysis band is ruled late on
    // by the slower neighbour's share at its edge, whatever the room.
    const std::vector<double> centres (irgen::bandCentres.begin() + 1, irgen::bandCentres.begin() + 6); // 250 Hz .. 4 kHz
    // The two microphones' decays are summed in energy (a two-position
    // average, as a measurement would take): one noise tail alone in a narrow
    // low band of a small room scatters by nearly the tolerance.
    for (const auto& room : irgen::rooms)
    {
        const auto r = factory::read (room.file);
        ASSERT_EQ (r.channels.size(), 2u) << room.file;
        const auto left = octaveCores (r.channels[0], centres, r.sampleRate);
        const auto right = octaveCores (r.channels[1], centres, r.sampleRate);
        for (size_t b = 0; b < centres.size(); ++b)
        {
            acoustics::Signal both (left[b].size());
            for (size_t i = 0; i < both.size(); ++i)
                both[i] = std::sqrt (left[b][i] * left[b][i] + right[b][i] * right[b][i]);
            const double expected = eyring (room, (int) b + 1);
            const double measured = acoustics::t30 (both, r.sampleRate);
            EXPECT_NEAR (measured / expected, 1.0, 0.10)
                << room.file << " at " << centres[b] << " Hz: T30 " << measured << " s, Eyring " << expected << " s";
        }
    }
}

TEST (FactoryLibrary, DirectSoundAndFirstReflectionsArriveWhenTheGeometrySays)
{
    const auto& hall = irgen::rooms[6];
    ASSERT_STREQ (hall.file, "Sale/Sala da concerto.wav");
    const auto r = factory::read (hall.file);
    ASSERT_EQ (r.channels.size(), 2u);

    const irgen::Point mics[] = { hall.micLeft, hall.micRight };
    for (size_t c = 0; c < 2; ++c)
    {
        const auto& h = r.channels[c];
        const auto& s = hall.source;
        const double direct = distance (s, mics[c]);
        const int directAt = arrivalSample (direct);
        // Nothing before the direct sound but the filter bank's short ringing.
        EXPECT_GT (acoustics::onset (h, 0.02f * std::abs (h[(size_t) directAt])), directAt - 8) << "channel " << c;

        struct Image { const char* name; irgen::Point at; };
        const Image images[] = {
            { "direct", s },
            { "floor", { s.x, s.y, -s.z } },
            { "front wall", { s.x, -s.y, s.z } },
            { "left wall", { -s.x, s.y, s.z } },
            { "ceiling", { s.x, s.y, 2.0 * hall.size.z - s.z } },
        };
        for (const auto& image : images)
        {
            const double d = distance (image.at, mics[c]);
            const int at = arrivalSample (d);
            int loudest = at;
            for (int i = at - 3; i <= at + 3; ++i)
                if (std::abs (h[(size_t) i]) > std::abs (h[(size_t) loudest]))
                    loudest = i;
            EXPECT_EQ (loudest, at) << image.name << ", channel " << c;
            // At least a fifth of what spreading alone would leave of the direct sound.
            EXPECT_GT (h[(size_t) at], 0.2f * h[(size_t) directAt] * (float) (direct / d)) << image.name << ", channel " << c;
        }
    }
}

TEST (FactoryLibrary, StereoTailsAreDecorrelated)
{
    // Normalised cross-correlation, its largest magnitude over lags of +-1 ms,
    // on one second of tail from after the early part.
    struct Pair { const char* file; double tailFrom; size_t first, second; };
    std::vector<Pair> pairs;
    for (const auto& room : irgen::rooms)
    {
        const double tail = room.mixingTime + room.crossfade;
        pairs.push_back ({ room.file, tail, 0, 1 });
        if (room.trueStereoFile != nullptr)
        {
            pairs.push_back ({ room.trueStereoFile, tail, 0, 1 });
            pairs.push_back ({ room.trueStereoFile, tail, 2, 3 });
        }
    }
    pairs.push_back ({ irgen::plate.file, 0.1, 0, 1 });
    pairs.push_back ({ irgen::springTank.file, 0.1, 0, 1 });

    for (const auto& p : pairs)
    {
        const auto r = factory::read (p.file);
        ASSERT_GT (r.channels.size(), p.second) << p.file;
        const auto from = (size_t) (p.tailFrom * r.sampleRate);
        const size_t count = std::min ((size_t) r.sampleRate, r.channels[0].size() - from - 100);
        EXPECT_LT (correlationPeak (r.channels[p.first], r.channels[p.second], from, count, 48), 0.3)
            << p.file << " channels " << p.first << " and " << p.second;
    }
}

TEST (FactoryLibrary, TrueStereoFilesHoldFourDifferentResponses)
{
    for (const auto& room : irgen::rooms)
    {
        if (room.trueStereoFile == nullptr)
            continue;
        const auto r = factory::read (room.trueStereoFile);
        ASSERT_EQ (r.channels.size(), 4u) << room.trueStereoFile;
        for (size_t a = 0; a < 4; ++a)
            for (size_t b = a + 1; b < 4; ++b)
            {
                double diff = 0.0, energy = 0.0;
                for (size_t i = 0; i < r.channels[a].size(); ++i)
                {
                    const double x = r.channels[a][i], y = r.channels[b][i];
                    diff += (x - y) * (x - y);
                    energy += x * x + y * y;
                }
                // Mirror-image pairs share their direct sound; the tails still differ.
                EXPECT_GT (diff / energy, 0.1) << room.trueStereoFile << " channels " << a << " and " << b;
            }
        // Left source first: it is nearer the left microphone than the right source is.
        const int leftToLeft = arrivalSample (distance (room.sourceLeft, room.micLeft));
        const int rightToLeft = arrivalSample (distance (room.sourceRight, room.micLeft));
        ASSERT_LT (leftToLeft, rightToLeft);
        EXPECT_NEAR (acoustics::onset (r.channels[0], 0.05f), leftToLeft, 8);
        EXPECT_NEAR (acoustics::onset (r.channels[2], 0.05f), rightToLeft, 8);
    }
}

TEST (FactoryLibrary, TheGeneratorWritesTheSameBytesOnEveryRun)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("aurevo-irgen-" + juce::Uuid().toString());
    const juce::File runs[] = { scratch.getChildFile ("first"), scratch.getChildFile ("second") };
    for (const auto& dir : runs)
    {
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (juce::StringArray { AUREVO_IRGEN, dir.getFullPathName() }));
        // A hang guard only: the tool's own work bounds the run.
        ASSERT_TRUE (tool.waitForProcessToFinish (300000));
        ASSERT_EQ (tool.getExitCode(), 0u);
    }
    for (const auto& entry : everyFile())
    {
        juce::MemoryBlock first, second, built;
        ASSERT_TRUE (runs[0].getChildFile (entry.file).loadFileAsData (first)) << entry.file;
        ASSERT_TRUE (runs[1].getChildFile (entry.file).loadFileAsData (second)) << entry.file;
        ASSERT_TRUE (factory::folder().getChildFile (entry.file).loadFileAsData (built)) << entry.file;
        EXPECT_TRUE (first == second) << entry.file;
        EXPECT_TRUE (first == built) << entry.file << " differs from the build's library";
    }
    scratch.deleteRecursively();
}

// What a user meets in SCEGLI IR: every generated file, under "IR di fabbrica",
// in the submenu of its folder, named without its extension.
TEST (FactoryLibrary, TheMenuListsEveryFileInItsSubfolder)
{
    const auto menu = aur::describeIrMenu (0, factory::folder(), juce::File(), juce::File());
    const auto lines = testing_support::linesOf (menu.entries);
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (lines[1], "submenu IR di fabbrica");

    for (const auto& entry : everyFile())
    {
        const juce::String path (entry.file);
        const auto folder = path.upToFirstOccurrenceOf ("/", false, false);
        const auto name = path.fromFirstOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
        const auto submenu = std::find (lines.begin(), lines.end(), "  submenu " + folder.toStdString());
        ASSERT_NE (submenu, lines.end()) << folder;
        // The submenu's items read "    <id> <name>".
        auto nameOf = [] (const std::string& line) { return line.substr (line.find (' ', 4) + 1); };
        auto item = submenu + 1;
        while (item != lines.end() && item->rfind ("    ", 0) == 0 && nameOf (*item) != name.toStdString())
            ++item;
        ASSERT_TRUE (item != lines.end() && item->rfind ("    ", 0) == 0) << path << " is not in its submenu";
        const int id = std::stoi (item->substr (4));
        ASSERT_GE (id, 1);
        ASSERT_LE (id, menu.files->size());
        EXPECT_EQ ((*menu.files)[id - 1].getFullPathName(), factory::folder().getChildFile (path).getFullPathName()) << path;
    }
}
