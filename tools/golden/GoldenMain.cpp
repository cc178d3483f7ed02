// aurevo_golden: fixed sessions rendered through the processor's public
// interface, written as raw float32 files, and later rendered again and
// compared with them bit for bit. Renders are kept outside the repository.
//
//   aurevo_golden render DIR [SESSION...]    write DIR/index.txt and DIR/<session>.f32
//   aurevo_golden compare DIR [SESSION...]   render again, compare, exit 1 on any difference
//   aurevo_golden list                       the sessions and their lengths

#include "GoldenRender.h"
#include "GoldenSignals.h"

#include <juce_events/juce_events.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

namespace
{
using golden::Session;

const char* const indexName = "index.txt";
const char* const indexHeader =
    "# aurevo_golden renders: float32 little-endian, frames interleaved; session rate channels frames file";

struct IndexEntry
{
    double rate = 0.0;
    int channels = 0;
    int frames = 0;
    juce::String file;
};

juce::String fileFor (const Session& s) { return s.name + ".f32"; }

std::map<juce::String, IndexEntry> readIndex (const juce::File& dir)
{
    std::map<juce::String, IndexEntry> index;
    juce::StringArray lines;
    dir.getChildFile (indexName).readLines (lines);
    for (const auto& line : lines)
    {
        if (line.startsWithChar ('#') || line.trim().isEmpty())
            continue;
        const auto f = juce::StringArray::fromTokens (line, " ", {});
        if (f.size() == 5)
            index[f[0]] = { f[1].getDoubleValue(), f[2].getIntValue(), f[3].getIntValue(), f[4] };
    }
    return index;
}

bool writeIndex (const juce::File& dir, const std::map<juce::String, IndexEntry>& index)
{
    juce::String text = juce::String (indexHeader) + "\n";
    for (const auto& [name, e] : index)
        text << name << " " << juce::String (e.rate, 0) << " " << e.channels << " " << e.frames << " " << e.file << "\n";
    return dir.getChildFile (indexName).replaceWithText (text);
}

bool writeRaw (const juce::File& file, const std::vector<float>& samples)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (samples.data(), samples.size() * sizeof (float)) && (out.flush(), out.getStatus().wasOk());
}

/** Where two renders part: the first differing sample and the largest difference. */
juce::String describeDifference (const std::vector<float>& ref, const std::vector<float>& now, int channels)
{
    if (ref.size() != now.size())
        return "length differs: " + juce::String ((juce::int64) ref.size() / channels) + " frames in the reference, "
               + juce::String ((juce::int64) now.size() / channels) + " now";
    size_t first = ref.size(), count = 0;
    double largest = 0.0;
    bool nonFinite = false;
    for (size_t i = 0; i < ref.size(); ++i)
        if (std::memcmp (&ref[i], &now[i], sizeof (float)) != 0)
        {
            first = std::min (first, i);
            ++count;
            const double d = std::abs ((double) ref[i] - (double) now[i]);
            if (std::isfinite (d))
                largest = std::max (largest, d);
            else
                nonFinite = true;
        }
    return "first at frame " + juce::String ((juce::int64) (first / (size_t) channels)) + " channel "
           + juce::String ((int) (first % (size_t) channels)) + " (reference " + juce::String (ref[first], 9) + ", now "
           + juce::String (now[first], 9) + "), " + juce::String ((juce::int64) count) + " samples differ, largest difference "
           + juce::String (largest, 9) + (nonFinite ? " and non-finite ones" : "");
}

int usage()
{
    std::fprintf (stderr, "usage: aurevo_golden render DIR [SESSION...]\n"
                          "       aurevo_golden compare DIR [SESSION...]\n"
                          "       aurevo_golden list\n");
    return 2;
}

/** The table, or the sessions named on the command line (an unknown name is an error). */
bool pick (const std::vector<Session>& all, const juce::StringArray& wanted, std::vector<Session>& picked)
{
    if (wanted.isEmpty())
    {
        picked = all;
        return true;
    }
    for (const auto& name : wanted)
    {
        auto it = std::find_if (all.begin(), all.end(), [&] (const Session& s) { return s.name == name; });
        if (it == all.end())
        {
            std::fprintf (stderr, "aurevo_golden: no session called %s (aurevo_golden list)\n", name.toRawUTF8());
            return false;
        }
        picked.push_back (*it);
    }
    return true;
}

int run (const juce::String& command, const juce::File& dir, const std::vector<Session>& chosen, bool whole)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("aurevo-golden-" + juce::String ((int) getpid()));
    scratch.deleteRecursively();
    scratch.createDirectory();
    const auto responses = golden::writeResponses (scratch);
    if (responses.empty())
    {
        std::fprintf (stderr, "aurevo_golden: cannot write the responses into %s\n", scratch.getFullPathName().toRawUTF8());
        return 2;
    }

    const bool rendering = command == "render";
    if (rendering && ! dir.createDirectory())
    {
        std::fprintf (stderr, "aurevo_golden: cannot create %s\n", dir.getFullPathName().toRawUTF8());
        return 2;
    }
    // A render of some sessions keeps the other entries of the folder's index;
    // a render of the whole table starts it anew.
    auto index = rendering && whole ? std::map<juce::String, IndexEntry>() : readIndex (dir);
    if (! rendering && index.empty())
    {
        std::fprintf (stderr, "aurevo_golden: no %s in %s\n", indexName, dir.getFullPathName().toRawUTF8());
        return 2;
    }

    int failures = 0;
    std::int64_t totalFrames = 0;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    for (const auto& s : chosen)
    {
        const auto rendered = golden::render (s, responses);
        totalFrames += s.frames;
        if (rendered.error.isNotEmpty())
        {
            std::printf ("FAILED   %-28s %s\n", s.name.toRawUTF8(), rendered.error.toRawUTF8());
            ++failures;
            continue;
        }
        if (rendering)
        {
            const auto file = dir.getChildFile (fileFor (s));
            if (! writeRaw (file, rendered.samples))
            {
                std::printf ("FAILED   %-28s cannot write %s\n", s.name.toRawUTF8(), file.getFullPathName().toRawUTF8());
                ++failures;
                continue;
            }
            index[s.name] = { s.rate, s.outputs, s.frames, fileFor (s) };
            std::printf ("written  %-28s %6.0f Hz %d ch %8d frames\n", s.name.toRawUTF8(), s.rate, s.outputs, s.frames);
            continue;
        }

        const auto entry = index.find (s.name);
        if (entry == index.end())
        {
            std::printf ("MISSING  %-28s not in the reference index\n", s.name.toRawUTF8());
            ++failures;
            continue;
        }
        if (entry->second.rate != s.rate || entry->second.channels != s.outputs || entry->second.frames != s.frames)
        {
            std::printf ("DIFFERS  %-28s reference is %.0f Hz %d ch %d frames, now %.0f Hz %d ch %d frames\n",
                         s.name.toRawUTF8(), entry->second.rate, entry->second.channels, entry->second.frames,
                         s.rate, s.outputs, s.frames);
            ++failures;
            continue;
        }
        juce::MemoryBlock bytes;
        dir.getChildFile (entry->second.file).loadFileAsData (bytes);
        std::vector<float> ref (bytes.getSize() / sizeof (float));
        std::memcpy (ref.data(), bytes.getData(), ref.size() * sizeof (float));
        if (bytes.getSize() == rendered.samples.size() * sizeof (float)
            && std::memcmp (bytes.getData(), rendered.samples.data(), bytes.getSize()) == 0)
        {
            std::printf ("same     %s\n", s.name.toRawUTF8());
            continue;
        }
        std::printf ("DIFFERS  %-28s %s\n", s.name.toRawUTF8(),
                     describeDifference (ref, rendered.samples, s.outputs).toRawUTF8());
        ++failures;
    }

    if (! rendering && whole)
        for (const auto& [name, entry] : index)
            if (std::none_of (chosen.begin(), chosen.end(), [&] (const Session& s) { return s.name == name; }))
            {
                std::printf ("EXTRA    %-28s in the reference, not in this build's table\n", name.toRawUTF8());
                ++failures;
            }

    if (rendering && ! writeIndex (dir, index))
    {
        std::fprintf (stderr, "aurevo_golden: cannot write the index\n");
        ++failures;
    }
    scratch.deleteRecursively();

    // Printed, never written into a render: the clock stays out of the output.
    std::printf ("%zu sessions, %" PRId64 " frames, %.1f s; %s\n", chosen.size(), totalFrames,
                 (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0,
                 failures == 0 ? (rendering ? "all written" : "all the same") : (juce::String (failures) + " failed").toRawUTF8());
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const juce::String command (argv[1]);
    if (command != "render" && command != "compare" && command != "list")
        return usage();
    if (command != "list" && argc < 3)
        return usage();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::vector<Session> all;
    try
    {
        all = golden::sessions (golden::readNames());
    }
    catch (const std::exception& failure)
    {
        std::fprintf (stderr, "aurevo_golden: %s\n", failure.what());
        return 2;
    }

    if (command == "list")
    {
        std::int64_t total = 0;
        for (const auto& s : all)
        {
            std::printf ("%-28s %6.0f Hz %d in %d out %8d frames\n", s.name.toRawUTF8(), s.rate, s.inputs, s.outputs, s.frames);
            total += s.frames;
        }
        std::printf ("%zu sessions, %" PRId64 " frames\n", all.size(), total);
        return 0;
    }

    juce::StringArray wanted;
    for (int i = 3; i < argc; ++i)
        wanted.add (argv[i]);
    std::vector<Session> chosen;
    if (! pick (all, wanted, chosen))
        return 2;
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2]));
    return run (command, dir, chosen, wanted.isEmpty());
}
