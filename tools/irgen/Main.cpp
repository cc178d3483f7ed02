// aurevo_irgen <folder>: computes the factory impulse responses from their
// physical models (Library.h) and writes them into <folder> as 24-bit WAV.
// aurevo_irgen --describe: prints each room's Eyring times instead.

#include "WavFile.h"
#include "Models.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace
{
constexpr double peakDb = -1.0;

struct Job
{
    // Relative to the output folder, subfolder included.
    std::string file;
    // Deferred, so the costly synthesis runs on the worker that takes the job.
    std::function<irgen::Channels()> render;
};

std::vector<Job> libraryJobs()
{
    using namespace irgen;
    // Longest first, so the cores finish together.
    std::vector<Job> jobs;
    // The lambdas keep a reference to the room, which holds because rooms is a namespace-scope
    // table that outlives the jobs.
    for (const auto& room : rooms)
        if (room.trueStereoFile != nullptr)
            jobs.push_back ({ room.trueStereoFile, [&room] { return renderRoom (room, true); } });
    jobs.push_back ({ plate.file, [] { return renderPlate (plate); } });
    for (const auto& room : rooms)
        jobs.push_back ({ room.file, [&room] { return renderRoom (room, false); } });
    jobs.push_back ({ springTank.file, [] { return renderSpring (springTank); } });
    return jobs;
}

int describe()
{
    std::printf ("%-40s", "T (s) per band");
    for (double f : irgen::bandCentres)
        std::printf ("%8.0f", f);
    std::printf ("\n");
    for (const auto& room : irgen::rooms)
    {
        std::printf ("%-40s", room.file);
        // Same band order as bandCentres, so the times fall under their frequencies.
        for (double t : irgen::eyringTimes (room))
            std::printf ("%8.2f", t);
        std::printf ("\n");
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::string (argv[1]) == "--describe")
        return describe();
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder> | --describe\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder (argv[1]);
    const auto jobs = libraryJobs();
    for (const auto& job : jobs)
    {
        // The error_code overload reports a failure without throwing, so the loop goes on to the
        // next folder.
        std::error_code error;
        std::filesystem::create_directories ((folder / job.file).parent_path(), error);
    }

    std::atomic<std::size_t> nextJob { 0 };
    std::atomic<bool> failed { false };
    // hardware_concurrency may return 0 when unknown, which becomes one thread; 16 cores still
    // give four.
    const unsigned threads = std::max (1u, std::min (4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back ([&]
        {
            // The atomic increment hands each index to one worker only. Every worker stops at its
            // first index past the end, so the counter finishes above jobs.size().
            for (std::size_t j; (j = nextJob++) < jobs.size();)
            {
                const auto path = (folder / jobs[j].file).string();
                if (! irgen::writeWav (path, jobs[j].render(), peakDb))
                {
                    std::fprintf (stderr, "aurevo_irgen: could not write %s\n", path.c_str());
                    // One failed file doesn't stop the others; it only turns the exit code into 1.
                    failed = true;
                }
            }
        });
    // The workers use jobs, folder and both atomics by reference, so they must all end before
    // failed is read and main returns.
    for (auto& w : workers)
        w.join();
    return failed ? 1 : 0;
}
