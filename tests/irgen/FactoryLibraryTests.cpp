// The factory library, checked on the files the build wrote: format and limits,
// the rooms' decay against Eyring's formula for their geometry, their late
// spectra free of steps and their bass ratios, the arrival times of the direct
// sound and first reflections, the stereo pairs' decorrelation, the plate's
// modes and top octave, and that two runs of the generator write the same bytes.

#include "Acoustics.h"
#include "FactoryFiles.h"
#include "Library.h"
#include "MenuText.h"
#include "IrMenu.h"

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

/** The core of the octave around fc, some 0.45 octave wide (a little more
    than the third octave at the centre), cut out exactly (zero-phase, in the
    frequency domain) so no decay from further off leaks in through a skirt.
    The decay rate changes steadily across an octave (by half in the large
    spaces' 4 kHz octave): a whole-octave band would be ruled late on by its
    slower lower edge, whatever the room, and a single third would hold too
    little of a small room's noise to read a T30 from. */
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
            // Flat to 0.15 octave each side, then a raised cosine out to 0.225:
            // a hard edge would smear the direct sound over the tail.
            const double octaves = std::abs (std::log2 (std::max ((double) k, 0.5) * fs / (double) n / fc));
            const double edge = std::clamp ((octaves - 0.15) / 0.075, 0.0, 1.0);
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

/** Energy per band [lo, hi) of x from sample `from` on, for each pair of edges:
    the power of one transform of that stretch summed bin by bin (Parseval),
    so nothing of a band's neighbours leaks in and no analysis filter's own
    decay is measured. */
std::vector<double> bandEnergies (const std::vector<float>& x, size_t from, const std::vector<std::pair<double, double>>& edges, double fs)
{
    const size_t count = x.size() - std::min (from, x.size());
    int order = 1;
    while ((size_t) (1 << order) < count)
        ++order;
    juce::dsp::FFT fft (order);
    const size_t n = (size_t) 1 << order;
    std::vector<float> spectrum (2 * n, 0.0f);
    std::copy (x.begin() + (long) from, x.end(), spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data(), true);
    std::vector<double> energies;
    for (const auto& [lo, hi] : edges)
    {
        double e = 0.0;
        for (auto k = (size_t) std::ceil (lo * (double) n / fs); (double) k < hi * (double) n / fs && k <= n / 2; ++k)
            e += (double) spectrum[2 * k] * spectrum[2 * k] + (double) spectrum[2 * k + 1] * spectrum[2 * k + 1];
        energies.push_back (e);
    }
    return energies;
}

/** Third-octave bands, base-two centres around 1 kHz, from 1000 * 2^(first/3)
    to 1000 * 2^(last/3): each band's centre and edges. */
struct ThirdOctaves
{
    std::vector<double> centres;
    std::vector<std::pair<double, double>> edges;
};

ThirdOctaves thirdOctaves (int first, int last)
{
    ThirdOctaves t;
    for (int k = first; k <= last; ++k)
    {
        const double fc = 1000.0 * std::exp2 (k / 3.0);
        t.centres.push_back (fc);
        t.edges.push_back ({ fc * std::exp2 (-1.0 / 6.0), fc * std::exp2 (1.0 / 6.0) });
    }
    return t;
}

/** The late spectrum's steps: for each pair of adjacent bands, how much more
    (or less) the level changes between them than it changes, on average,
    between the pairs either side. A tilt, however steep (air absorption
    makes the top octaves of a large space fall by tens of dB per second),
    gives no step; a band edge where the decay rate jumps gives the whole jump.
    step[k] belongs to the edge between bands k + 1 and k + 2. */
std::vector<double> lateSpectrumSteps (const std::vector<double>& energies)
{
    std::vector<double> level, steps;
    for (double e : energies)
        level.push_back (10.0 * std::log10 (std::max (e, 1e-300)));
    for (size_t k = 1; k + 2 < level.size(); ++k)
    {
        const double here = level[k] - level[k + 1];
        const double either = 0.5 * ((level[k - 1] - level[k]) + (level[k + 1] - level[k + 2]));
        steps.push_back (here - either);
    }
    return steps;
}

/** T30 per octave of two channels, their decays summed in energy (a
    two-position average, as a measurement would take), each octave read over
    its core. */
std::vector<double> octaveT30s (const std::vector<float>& first, const std::vector<float>& second,
                                const std::vector<double>& centres, double fs)
{
    const auto a = octaveCores (first, centres, fs), b = octaveCores (second, centres, fs);
    std::vector<double> times;
    for (size_t k = 0; k < centres.size(); ++k)
    {
        acoustics::Signal both (a[k].size());
        for (size_t i = 0; i < both.size(); ++i)
            both[i] = std::sqrt (a[k][i] * a[k][i] + b[k][i] * b[k][i]);
        times.push_back (acoustics::t30 (both, fs));
    }
    return times;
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
    // Each octave is measured over its core: Eyring's time is the one at the
    // centre, and air absorption above 2 kHz in the large spaces changes the
    // rate a good deal within an octave.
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

// The late tail of every modelled room has no step at the generator's band
// edges: its decay rate changes smoothly with frequency. Measured on the
// energy of everything after the mixing time's crossfade, both microphones
// summed, in third octaves from 100 Hz to 12.5 kHz (the octave edges from
// 177 Hz to 11.3 kHz all fall between two of them). A band's late energy is
// that of a noise with about bandwidth x T60 / 13.8 degrees of freedom per
// microphone, a chance scatter of some 4.3 / sqrt (dof) dB, which in a small
// room's narrow bands is as large as the steps looked for (and is as real in
// a measured room); a room's bands are read from where bandwidth x T60 at mid
// reaches 100: some 2 x 7 degrees of freedom, under 1 dB of scatter once
// the generator has evened its noise out.
TEST (FactoryLibrary, LateTailsOfTheRoomsHaveNoStepsBetweenThirdOctaves)
{
    constexpr double minTimeBandwidth = 100.0;
    for (const auto& room : irgen::rooms)
    {
        const double midT60 = 0.5 * (eyring (room, 2) + eyring (room, 3));
        int first = -10;
        while (1000.0 * std::exp2 (first / 3.0) * (std::exp2 (1.0 / 6.0) - std::exp2 (-1.0 / 6.0)) * midT60 < minTimeBandwidth)
            ++first;
        const auto bands = thirdOctaves (first, 11);
        const auto r = factory::read (room.file);
        ASSERT_EQ (r.channels.size(), 2u) << room.file;
        const auto from = (size_t) ((room.mixingTime + room.crossfade) * r.sampleRate);
        auto energies = bandEnergies (r.channels[0], from, bands.edges, r.sampleRate);
        const auto right = bandEnergies (r.channels[1], from, bands.edges, r.sampleRate);
        for (size_t b = 0; b < energies.size(); ++b)
            energies[b] += right[b];
        const auto steps = lateSpectrumSteps (energies);
        // Even the booth keeps the edges above 2.8 kHz, where it could step.
        ASSERT_GE (steps.size(), 4u) << room.file;
        for (size_t k = 0; k < steps.size(); ++k)
            EXPECT_LE (std::abs (steps[k]), 1.5)
                << room.file << ": " << steps[k] << " dB between " << bands.centres[k + 1] << " and "
                << bands.centres[k + 2] << " Hz";
    }
}

// The classic bass ratio, (T125 + T250) / (T500 + T1000) of T30 per octave:
// concert halls measure 1.1-1.3, a wooden studio room with bass traps keeps
// its low end no longer than its middle. Every file's octave T30s and ratio
// are printed for the README's table.
TEST (FactoryLibrary, BassRatiosAreThoseOfTheRealRooms)
{
    struct Bound { const char* file; double low, high; };
    const Bound bounds[] = { { "Sale/Sala da concerto.wav", 1.1, 1.3 },
                             { "Sale/Sala da concerto true stereo.wav", 1.1, 1.3 },
                             { "Stanze/Studio in legno.wav", 0.0, 1.1 } };
    const std::vector<double> centres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0 };
    std::printf ("%-40s %6s %6s %6s %6s %6s %6s %6s\n", "T30 (s), bass ratio", "125", "250", "500", "1k", "2k", "4k", "BR");
    for (const auto& entry : everyFile())
    {
        const auto r = factory::read (entry.file);
        ASSERT_GE (r.channels.size(), 2u) << entry.file;
        const auto t = octaveT30s (r.channels[0], r.channels[1], centres, r.sampleRate);
        const double ratio = (t[0] + t[1]) / (t[2] + t[3]);
        std::printf ("%-40s %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f\n", entry.file, t[0], t[1], t[2], t[3], t[4], t[5], ratio);
        for (const auto& bound : bounds)
            if (std::string (bound.file) == entry.file)
            {
                EXPECT_GE (ratio, bound.low) << entry.file;
                EXPECT_LE (ratio, bound.high) << entry.file;
            }
    }
}

namespace
{
/** How far each bin of a plate's ringing stands above the third octave
    centred on it, on average over the decay from `from` on: every Hann
    window (2^order points, half overlapping, both channels) gives each bin's
    power over the mean power of the bins within a sixth of an octave either
    side, and a bin's prominence is the mean of that ratio over the windows in
    which that third octave is still within 60 dB of where it started. A mode
    that rings on stands out in every window; the chance peaks of modes
    beating in one bin move from window to window and average away. Bins
    outside [lowest, highest] read 0. */
std::vector<double> modeProminence (const std::vector<std::vector<float>>& channels, size_t from, int order,
                                    double lowest, double highest, double fs)
{
    juce::dsp::FFT fft (order);
    const size_t n = (size_t) 1 << order;
    const double binHz = fs / (double) n;
    const auto first = (size_t) std::ceil (lowest / binHz), last = std::min (n / 2, (size_t) (highest / binHz));
    std::vector<double> ratioSum (n / 2 + 1, 0.0), power (n / 2 + 1), cumulative (n / 2 + 2), startLevel (n / 2 + 1, 0.0);
    std::vector<int> windows (n / 2 + 1, 0);
    std::vector<float> frame (2 * n);
    auto lo = [&] (size_t k) { return (size_t) std::ceil ((double) k * std::exp2 (-1.0 / 6.0)); };
    auto hi = [&] (size_t k) { return std::min (n / 2, (size_t) ((double) k * std::exp2 (1.0 / 6.0))) + 1; };
    for (const auto& x : channels)
    {
        bool firstWindow = true;
        for (size_t start = from; start + n <= x.size(); start += n / 2, firstWindow = false)
        {
            for (size_t i = 0; i < n; ++i)
                frame[i] = x[start + i] * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) n));
            std::fill (frame.begin() + (long) n, frame.end(), 0.0f);
            fft.performRealOnlyForwardTransform (frame.data(), true);
            cumulative[0] = 0.0;
            for (size_t k = 0; k <= n / 2; ++k)
            {
                power[k] = (double) frame[2 * k] * frame[2 * k] + (double) frame[2 * k + 1] * frame[2 * k + 1];
                cumulative[k + 1] = cumulative[k] + power[k];
            }
            for (size_t k = first; k <= last; ++k)
            {
                const double mean = (cumulative[hi (k)] - cumulative[lo (k)]) / (double) (hi (k) - lo (k));
                if (firstWindow)
                    startLevel[k] = mean;
                if (mean <= 1e-6 * startLevel[k] || mean <= 0.0)
                    continue;
                ++windows[k];
                ratioSum[k] += power[k] / mean;
            }
        }
    }
    std::vector<double> prominence (n / 2 + 1, 0.0);
    for (size_t k = first; k <= last; ++k)
        if (windows[k] > 0)
            prominence[k] = 10.0 * std::log10 (ratioSum[k] / windows[k]);
    return prominence;
}
} // namespace

// A plate rings with thousands of modes; after the first 200 ms none may ring
// on as a tone more than 6 dB above the third octave around it. The spectrum
// is fine enough (16384 points, 2.9 Hz) to part the plate's modes, whose
// widths run from 0.5 Hz at the bottom to a few hertz at the top.
TEST (FactoryLibrary, NoPlateModeStandsOutOfItsThirdOctave)
{
    const auto r = factory::read (irgen::plate.file);
    ASSERT_EQ (r.channels.size(), 2u);
    constexpr int order = 14;
    const double binHz = r.sampleRate / (double) (1 << order);
    const auto prominence = modeProminence (r.channels, (size_t) (0.2 * r.sampleRate), order, 100.0, 20000.0, r.sampleRate);
    int standing = 0;
    double worst = 0.0, worstAt = 0.0;
    for (size_t k = 1; k + 1 < prominence.size(); ++k)
    {
        // A mode's peak spreads over two or three bins: counted once.
        if (prominence[k] > 6.0 && prominence[k] >= prominence[k - 1] && prominence[k] >= prominence[k + 1])
            ++standing;
        if (prominence[k] > worst)
        {
            worst = prominence[k];
            worstAt = (double) k * binHz;
        }
    }
    EXPECT_EQ (standing, 0) << "modes more than 6 dB above their third octave; the strongest " << worst
                            << " dB at " << worstAt << " Hz";
}

// The plate's top octave falls away smoothly: third-octave levels of the
// whole response from 4 kHz to 20 kHz never rise by more than 1 dB, never
// drop by more than 6 dB from one band to the next (no cut), and end at least
// 3 dB below the 8 kHz band (a roll-off, not a plate bright to the end).
TEST (FactoryLibrary, ThePlatesTopOctaveRollsOffSmoothly)
{
    const auto r = factory::read (irgen::plate.file);
    ASSERT_EQ (r.channels.size(), 2u);
    const auto bands = thirdOctaves (6, 13);   // 4 kHz .. 20.2 kHz
    auto energies = bandEnergies (r.channels[0], 0, bands.edges, r.sampleRate);
    const auto right = bandEnergies (r.channels[1], 0, bands.edges, r.sampleRate);
    std::vector<double> level;
    for (size_t b = 0; b < energies.size(); ++b)
        level.push_back (10.0 * std::log10 (energies[b] + right[b] + 1e-300));
    for (size_t b = 0; b + 1 < level.size(); ++b)
    {
        const double change = level[b + 1] - level[b];
        EXPECT_LE (change, 1.0) << bands.centres[b] << " to " << bands.centres[b + 1] << " Hz";
        EXPECT_GE (change, -6.0) << bands.centres[b] << " to " << bands.centres[b + 1] << " Hz";
    }
    EXPECT_LE (level.back(), level[3] - 3.0) << "20 kHz against 8 kHz";
    std::printf ("plate top octave, dB from 4 kHz:");
    for (double l : level)
        std::printf (" %.1f", l - level[0]);
    std::printf ("\n");
}
