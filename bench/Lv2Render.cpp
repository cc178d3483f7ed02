// An offline LV2 host for the side-by-side timing (bench/time-against-peers.sh):
// it renders seeded white noise, stereo, through one plug-in, block after block
// as a real-time host would, and prints the CPU time of the render.
//
//   aurevo_lv2_render URI [--seconds S] [--warmup S] [--block N] [--rate HZ]
//                     [--seed K] [--set PROPERTY=VALUE]... [--port SYMBOL=VALUE]...
//
// LV2_PATH names the folders lilv searches: the script points it at the bundles
// it compares, so an installed copy of the same plug-in cannot stand in for the
// build's. --set sends patch:Set (PROPERTY a full URI, VALUE a float) on the
// plug-in's control atom port, for a plug-in whose parameters are LV2 properties;
// --port sets an input control port by its symbol. Both take effect in the first
// block of the warm-up, which is rendered but not timed, so glides, fades and an
// idle engine falling asleep are over before the clock starts.
//
// Output, one line: the plug-in's name, frames timed, cpu (s, every thread of
// the process across the timed render: a plug-in's own helper threads count),
// thread (s, the rendering thread alone), ns per stereo frame of cpu, and the
// output's RMS over the timed render (dBFS), so a render that went silent shows.
//
// Under valgrind --tool=callgrind --instr-atstart=no only the timed render is
// counted; callgrind's totals divided by the frames printed give instructions
// per stereo frame.
//
// The host's own work per block is a copy of the input and a sum of squares of
// the output, a few instructions per frame against hundreds in any reverb.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <valgrind/callgrind.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Settings
{
    std::string uri;
    double seconds = 60.0, warmup = 3.0, rate = 48000.0;
    uint32_t block = 512;
    uint32_t seed = 1;
    std::vector<std::pair<std::string, float>> properties, ports;
};

[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "aurevo_lv2_render: %s\n", message.c_str());
    std::exit (1);
}

std::pair<std::string, float> assignment (const char* text)
{
    const std::string s (text);
    const auto eq = s.rfind ('=');
    if (eq == std::string::npos || eq == 0)
        fail ("not NAME=VALUE: " + s);
    char* end = nullptr;
    const float value = std::strtof (s.c_str() + eq + 1, &end);
    if (end == s.c_str() + eq + 1 || *end != '\0')
        fail ("not a number: " + s);
    return { s.substr (0, eq), value };
}

Settings parse (int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&]
        {
            if (i + 1 >= argc)
                fail (arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--seconds")
            settings.seconds = std::atof (next());
        else if (arg == "--warmup")
            settings.warmup = std::atof (next());
        else if (arg == "--block")
            settings.block = (uint32_t) std::atoi (next());
        else if (arg == "--rate")
            settings.rate = std::atof (next());
        else if (arg == "--seed")
            settings.seed = (uint32_t) std::strtoul (next(), nullptr, 10);
        else if (arg == "--set")
            settings.properties.push_back (assignment (next()));
        else if (arg == "--port")
            settings.ports.push_back (assignment (next()));
        else if (! arg.empty() && arg[0] != '-' && settings.uri.empty())
            settings.uri = arg;
        else
            fail ("unknown argument " + arg);
    }
    if (settings.uri.empty())
        fail ("usage: aurevo_lv2_render URI [--seconds S] [--warmup S] [--block N] [--rate HZ] "
              "[--seed K] [--set PROPERTY=VALUE]... [--port SYMBOL=VALUE]...");
    if (settings.block == 0 || settings.block > 65536 || settings.seconds <= 0.0 || settings.warmup < 0.0
        || settings.rate <= 0.0)
        fail ("block, seconds, warm-up or rate out of range");
    return settings;
}

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

class UridMap
{
public:
    UridMap()
    {
        feature.handle = this;
        feature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        {
            return static_cast<UridMap*> (handle)->map (uri);
        };
    }

    LV2_URID map (const std::string& uri) { return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second; }

    LV2_URID_Map feature {};

private:
    std::map<std::string, LV2_URID> ids;
};

// Work runs at once, in the caller's thread, as an offline host may; replies
// are handed back after run() returns, where the worker extension wants them.
struct Worker
{
    const LV2_Worker_Interface* interface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<uint8_t>> replies;
    LV2_Worker_Schedule schedule { this, &Worker::scheduleWork };

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto* self = static_cast<Worker*> (h);
        const auto* bytes = static_cast<const uint8_t*> (data);
        self->replies.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto* self = static_cast<Worker*> (h);
        if (self->interface == nullptr || self->interface->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        return self->interface->work (self->handle, &Worker::respond, self, size, data);
    }

    void afterRun()
    {
        if (interface == nullptr)
            return;
        for (const auto& reply : replies)
            if (interface->work_response != nullptr)
                interface->work_response (handle, (uint32_t) reply.size(), reply.data());
        replies.clear();
        if (interface->end_run != nullptr)
            interface->end_run (handle);
    }
};

struct AtomPort
{
    std::vector<uint64_t> buffer;   // 8-byte aligned, as atoms are
    bool input = false;
};
} // namespace

int main (int argc, char** argv)
{
    const auto settings = parse (argc, argv);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, settings.uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        fail ("no plug-in " + settings.uri + " in LV2_PATH");

    UridMap urids;
    const int32_t maxBlock = (int32_t) settings.block;
    const float rate = (float) settings.rate;
    const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    Worker worker;
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature workerFeature { LV2_WORKER__schedule, &worker.schedule };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, &workerFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, settings.rate, features);
    if (instance == nullptr)
        fail ("could not instantiate " + settings.uri);
    worker.handle = lilv_instance_get_handle (instance);
    worker.interface = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));

    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    LilvNode* minimumSize = lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize);
    LilvNode* controlDesignation = lilv_new_uri (world, LV2_CORE__control);
    LilvNode* designationPredicate = lilv_new_uri (world, LV2_CORE__designation);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts), controls (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> inputs, outputs;
    inputs.reserve (numPorts);
    outputs.reserve (numPorts);
    std::vector<AtomPort> atoms;
    atoms.reserve (numPorts);
    AtomPort* controlIn = nullptr;
    std::map<std::string, uint32_t> controlBySymbol;

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& list = input ? inputs : outputs;
            list.emplace_back (settings.block, 0.0f);
            lilv_instance_connect_port (instance, i, list.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            size_t bytes = 16384;
            if (LilvNode* size = lilv_port_get (plugin, port, minimumSize))
            {
                bytes = std::max<size_t> (bytes, (size_t) lilv_node_as_int (size));
                lilv_node_free (size);
            }
            atoms.push_back ({ std::vector<uint64_t> ((bytes + 7) / 8), input });
            lilv_instance_connect_port (instance, i, atoms.back().buffer.data());
            if (input)
            {
                // The port designated lv2:control takes patch messages; else the first atom input.
                LilvNode* designation = lilv_port_get (plugin, port, designationPredicate);
                if (controlIn == nullptr || (designation != nullptr && lilv_node_equals (designation, controlDesignation)))
                    controlIn = &atoms.back();
                lilv_node_free (designation);
            }
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controls[i]);
            if (input)
                controlBySymbol.emplace (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), i);
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }
    if (inputs.empty() || outputs.empty())
        fail (settings.uri + " has no audio input or no audio output");
    for (const auto& [symbol, value] : settings.ports)
    {
        const auto found = controlBySymbol.find (symbol);
        if (found == controlBySymbol.end())
            fail ("no input control port " + symbol);
        controls[found->second] = value;
    }
    if (! settings.properties.empty() && controlIn == nullptr)
        fail (settings.uri + " has no atom input for patch:Set");

    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence), chunkType = urids.map (LV2_ATOM__Chunk);
    const auto clearAtoms = [&]
    {
        for (auto& atom : atoms)
        {
            const size_t bytes = atom.buffer.size() * sizeof (uint64_t);
            if (atom.input)
            {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atom.buffer.data());
                sequence->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
                sequence->body = { 0, 0 };
            }
            else
            {
                // An output's atom says how much room the plug-in may write into.
                auto* out = reinterpret_cast<LV2_Atom*> (atom.buffer.data());
                *out = { (uint32_t) (bytes - sizeof (LV2_Atom)), chunkType };
            }
        }
    };
    clearAtoms();

    if (controlIn != nullptr && ! settings.properties.empty())
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn->buffer.data()),
                                   controlIn->buffer.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [property, value] : settings.properties)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (property));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // Whole blocks only, so every render of one block size times the same frames.
    const uint64_t block = settings.block;
    const uint64_t warmupBlocks = (uint64_t) std::ceil (settings.warmup * settings.rate / (double) block);
    const uint64_t timedBlocks = std::max<uint64_t> (1, (uint64_t) std::llround (settings.seconds * settings.rate / (double) block));
    const uint64_t totalFrames = (warmupBlocks + timedBlocks) * block;

    // Noise at -10 dBFS RMS, the same for every plug-in of one seed; made before
    // the clock starts.
    std::vector<float> noise (2 * totalFrames);
    std::mt19937 generator (settings.seed);
    std::uniform_real_distribution<float> uniform (-0.5477f, 0.5477f);
    for (auto& sample : noise)
        sample = uniform (generator);

    // Denormals flush to zero, as audio hosts set their threads.
    _mm_setcsr (_mm_getcsr() | 0x8040);

    lilv_instance_activate (instance);

    double sumOfSquares = 0.0;
    const auto renderBlock = [&] (uint64_t b, bool measure)
    {
        const float* in = noise.data() + 2 * b * block;
        for (size_t c = 0; c < inputs.size(); ++c)
            std::memcpy (inputs[c].data(), in + (c % 2) * block, block * sizeof (float));
        lilv_instance_run (instance, (uint32_t) block);
        worker.afterRun();
        clearAtoms();
        if (measure)
        {
            float sum = 0.0f;
            for (const auto& out : outputs)
                for (uint64_t i = 0; i < block; ++i)
                    sum += out[i] * out[i];
            sumOfSquares += sum;
        }
    };

    for (uint64_t b = 0; b < warmupBlocks; ++b)
        renderBlock (b, false);

    CALLGRIND_START_INSTRUMENTATION;
    const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    for (uint64_t b = warmupBlocks; b < warmupBlocks + timedBlocks; ++b)
        renderBlock (b, true);
    const double thread = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart;
    const double process = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    CALLGRIND_STOP_INSTRUMENTATION;

    const uint64_t frames = timedBlocks * block;
    const double rms = std::sqrt (sumOfSquares / (double) (frames * outputs.size()));
    LilvNode* name = lilv_plugin_get_name (plugin);
    std::printf ("name=\"%s\" block=%llu frames=%llu cpu=%.6f thread=%.6f ns_per_frame=%.1f rms_dbfs=%.2f\n",
                 lilv_node_as_string (name), (unsigned long long) block, (unsigned long long) frames, process,
                 thread, 1e9 * process / (double) frames, rms > 0.0 ? 20.0 * std::log10 (rms) : -999.0);
    std::fflush (stdout);
    lilv_node_free (name);

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (LilvNode* node : { audioClass, controlClass, atomClass, inputClass, minimumSize, controlDesignation,
                            designationPredicate, uriNode })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}
