// The standalone app's entry point. Before the application starts, a run from
// a terminal gets a usage line for --help, and a clear error instead of a crash
// when no X display can be reached (the framework's window code does not check
// for one); and the JACK client library is kept from printing its complaints
// about a server that is not running.

#include <juce_events/juce_events.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Defined by the framework's standalone wrapper.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
bool asksForHelp (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
            return true;
    return false;
}

const char* programName (const char* path)
{
    const auto* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}

/** Whether an X display can be opened, asked through libX11 the way the
    framework reaches it (loaded at run time, so the app does not link it). */
bool displayReachable()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    bool reachable = false;
    if (openDisplay != nullptr && closeDisplay != nullptr)
        if (auto* display = openDisplay (nullptr))
        {
            reachable = true;
            closeDisplay (display);
        }

    dlclose (x11);
    return reachable;
}

/** The device scan asks for a JACK server at every start, and without one the
    client library prints "Cannot connect to server socket", "jack server is
    not running" and more to stderr, from inside its connect call, before the
    framework could install a handler (it silences the library itself only once
    a JACK device opens). No server is a normal start: the device box shows
    what the drivers offer. The library stays loaded, so the framework, which
    opens the same one, finds the quiet handlers in place. */
void quietenJackClientLibrary()
{
    auto* jack = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (jack == nullptr)
        return;

    using Handler = void (*) (const char*);
    using SetHandler = void (*) (Handler);
    for (const auto* setter : { "jack_set_error_function", "jack_set_info_function" })
        if (auto set = reinterpret_cast<SetHandler> (dlsym (jack, setter)))
            set ([] (const char*) {});
}
} // namespace

int main (int argc, char* argv[])
{
    const auto* name = programName (argc > 0 ? argv[0] : "zq-aurevo");
    if (asksForHelp (argc, argv))
    {
        std::printf ("uso: %s [-h | --help]\n"
                     "Apre il riverbero ZQ-Aurevo in una finestra propria, con l'audio di ALSA o JACK\n"
                     "scelto nelle impostazioni; ha bisogno di un display X.\n",
                     name);
        return 0;
    }

    if (! displayReachable())
    {
        const auto* display = std::getenv ("DISPLAY");
        std::fprintf (stderr, "%s: nessun display X raggiungibile (DISPLAY %s%s): la finestra non si può aprire\n",
                      name, display != nullptr ? "= " : "non impostata", display != nullptr ? display : "");
        return 1;
    }

    quietenJackClientLibrary();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
