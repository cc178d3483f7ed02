// A JACK client that checks another client passes audio through a reverb: it
// listens for a while with nothing playing (the target must be silent), then
// plays short noise bursts into the target's inputs and records its outputs.
// A reverb answers each burst with a tail that lasts well after the burst has
// stopped, which a dry or a silent path cannot do.
//
//   aurevo_jack_probe TARGET_CLIENT
//
// Exit 0 when a burst came back with a tail, 1 otherwise. Everything is counted
// in frames of the server's clock, so a slow machine only takes longer.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{
constexpr int numChannels = 2;
constexpr float burstLevel = 0.5f;
constexpr float silentBelow = 1.0e-4f;   // about -80 dBFS
constexpr float tailAbove = 1.0e-3f;     // about -60 dBFS
constexpr int maxBursts = 8;

struct Probe
{
    jack_port_t* out[numChannels] {};
    jack_port_t* in[numChannels] {};

    // Frame counts of one round: a burst, then the window its tail is read in.
    jack_nframes_t listenFrames = 0, burstFrames = 0, tailStart = 0, tailEnd = 0, roundFrames = 0;

    // Written by the process callback only; read by main once `finished` is set.
    jack_nframes_t position = 0;   // frames since the first burst (after listening)
    jack_nframes_t listened = 0;
    float silencePeak = 0.0f, burstPeak = 0.0f, tailPeak = 0.0f, lastBurstPeak = 0.0f, lastTailPeak = 0.0f;
    int bursts = 0;
    uint32_t noise = 22222;
    std::atomic<bool> started { false };   // set once the ports are connected
    std::atomic<bool> finished { false };
    std::atomic<bool> succeeded { false };

    float nextNoise()
    {
        noise = noise * 1664525u + 1013904223u;
        return ((float) (noise >> 8) / (float) (1u << 24) * 2.0f - 1.0f) * burstLevel;
    }

    void finish (bool ok)
    {
        succeeded = ok;
        finished = true;
    }

    void process (jack_nframes_t frames)
    {
        float* outs[numChannels];
        const float* ins[numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            outs[c] = static_cast<float*> (jack_port_get_buffer (out[c], frames));
            ins[c] = static_cast<const float*> (jack_port_get_buffer (in[c], frames));
        }

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            float peakIn = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                peakIn = std::max (peakIn, std::abs (ins[c][i]));

            const auto sample = started && ! finished ? step (peakIn) : 0.0f;
            for (int c = 0; c < numChannels; ++c)
                outs[c][i] = sample;
        }
    }

    /** One frame: takes the target's output peak, gives the frame to play. */
    float step (float peakIn)
    {
        if (listened < listenFrames)
        {
            silencePeak = std::max (silencePeak, peakIn);
            if (++listened == listenFrames && silencePeak >= silentBelow)
                finish (false);   // it makes sound of its own: a tail would prove nothing
            return 0.0f;
        }

        const auto t = position % roundFrames;
        if (t < tailStart)
            burstPeak = std::max (burstPeak, peakIn);
        else if (t < tailEnd)
            tailPeak = std::max (tailPeak, peakIn);

        if (++position % roundFrames == 0)
        {
            ++bursts;
            lastBurstPeak = burstPeak;
            lastTailPeak = tailPeak;
            burstPeak = tailPeak = 0.0f;
            if (lastBurstPeak > tailAbove && lastTailPeak > tailAbove)
                finish (true);
            else if (bursts == maxBursts)
                finish (false);
        }
        return t < burstFrames ? nextNoise() : 0.0f;
    }
};

int processCallback (jack_nframes_t frames, void* arg)
{
    static_cast<Probe*> (arg)->process (frames);
    return 0;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    const auto result = jack_connect (client, from.c_str(), to.c_str());
    if (result != 0 && result != EEXIST)
    {
        std::fprintf (stderr, "cannot connect %s to %s\n", from.c_str(), to.c_str());
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s TARGET_CLIENT\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];

    jack_status_t status {};
    auto* client = jack_client_open ("aurevo_probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server to connect to (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    Probe probe;
    const auto rate = jack_get_sample_rate (client);
    probe.listenFrames = rate / 2;          // 500 ms of nothing
    probe.burstFrames = rate / 20;          // 50 ms of noise
    probe.tailStart = rate / 20 + rate / 5; // the tail read from 200 ms after the burst ...
    probe.tailEnd = rate;                   // ... to 950 ms after it
    probe.roundFrames = rate * 3 / 2;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto n = std::to_string (c + 1);
        probe.out[c] = jack_port_register (client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.in[c] = jack_port_register (client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (probe.out[c] == nullptr || probe.in[c] == nullptr)
        {
            std::fprintf (stderr, "cannot register the probe's ports\n");
            jack_client_close (client);
            return 1;
        }
    }
    jack_set_process_callback (client, processCallback, &probe);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot activate the probe\n");
        jack_client_close (client);
        return 1;
    }

    const std::string self = jack_get_client_name (client);
    bool connected = true;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto n = std::to_string (c + 1);
        connected = connect (client, self + ":out_" + n, target + ":in_" + n) && connected;
        connected = connect (client, target + ":out_" + n, self + ":in_" + n) && connected;
    }

    probe.started = connected;

    // The server's clock decides when the probe is done; this bound only stops
    // a stalled server from hanging the test (the rounds take about 13 s of it).
    for (int i = 0; connected && ! probe.finished && i < 12000; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    jack_deactivate (client);
    jack_client_close (client);

    if (! connected)
        return 1;
    if (! probe.finished)
    {
        std::fprintf (stderr, "the JACK server stopped running the probe\n");
        return 1;
    }
    std::printf ("peak with nothing playing %.2g; %d bursts, the last one's peak %.3g, its tail's peak %.3g\n",
                 (double) probe.silencePeak, probe.bursts, (double) probe.lastBurstPeak, (double) probe.lastTailPeak);
    if (probe.silencePeak >= silentBelow)
        std::fprintf (stderr, "%s makes sound with nothing playing\n", target.c_str());
    else if (! probe.succeeded)
        std::fprintf (stderr, "no reverb tail came back from %s\n", target.c_str());
    return probe.succeeded ? 0 : 1;
}
