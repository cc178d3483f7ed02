// aurevo_soundgen TABLE FOLDER --ir-folder IR_FOLDER [--check-ir BUILT_IR] [--lv2 LV2_FOLDER]
//
// Writes the factory sounds of TABLE (resources/sounds/factory-sounds.md) into
// FOLDER/<MACHINE>/<name>.zqsuono with the plug-in's own sound writer, from a
// fresh instance set as each row says. An IMPULSE sound names its response as
// IR_FOLDER/<response> (the folder where the package installs the factory
// library); --check-ir makes sure each response exists in the library the build
// made. --lv2 also writes LV2_FOLDER/presets.ttl, the sounds as LV2 presets
// holding the same state, and LV2_FOLDER/manifest-presets.ttl, the lines the
// bundle's manifest needs to list them. Any row it cannot make exactly stops it
// with exit status 1 and the row's line.

#include "FactoryTable.h"
#include "ParameterText.h"
#include "PluginProcessor.h"
#include "dsp/Machines.h"
#include "sounds/SoundFiles.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <set>

namespace
{
const juce::String pluginKey ("ZQ-Aurevo");

struct Options
{
    juce::File table, folder, irFolder, checkIr, lv2;
};

int fail (const juce::String& message)
{
    std::cerr << "aurevo_soundgen: " << message << "\n";
    return 1;
}

juce::RangedAudioParameter* parameterOf (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

bool set (juce::AudioProcessor& processor, const juce::String& id, const juce::String& text, juce::String& error)
{
    auto* parameter = parameterOf (processor, id);
    if (parameter == nullptr)
    {
        error = id + ": no such parameter";
        return false;
    }
    const auto value = parameter_text::read (*parameter, text, error);
    if (! value)
        return false;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (*value);
    parameter->endChangeGesture();
    return true;
}

/** Turtle's string escapes for a label. */
juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** The state text LV2 hosts give the plug-in: the framework's LV2 wrapper keeps
    the processor's state block, in the framework's base64, as one string
    property; the sound file holds the same text. */
juce::String presetTurtle (const juce::String& uri, const juce::String& label, const juce::String& state)
{
    return "<" + uri + ">\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
           "\trdfs:label " + turtleString (label) + " ;\n"
           "\tstate:state [\n"
           "\t\t<" JucePlugin_LV2URI ":StateString> " + turtleString (state) + "\n"
           "\t] .\n\n";
}

// The state property is the framework wrapper's own; it is described here so
// that a validator (sord_validate) knows what the presets hold.
const char* const turtlePrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
    "<" JucePlugin_LV2URI ":StateString>\n"
    "\ta rdf:Property ;\n"
    "\trdfs:label \"ZQ-Aurevo state\" ;\n"
    "\trdfs:comment \"The plug-in's whole state block, in the framework's base64 text.\" ;\n"
    "\trdfs:range atom:String .\n\n";

int run (const Options& o)
{
    std::vector<factory_table::Row> rows;
    juce::String error;
    if (! factory_table::read (o.table, rows, error))
        return fail (error);

    juce::String presets (turtlePrefixes), manifest ("\n# The factory sounds (tools/soundgen).\n");
    std::set<juce::String> names, slugs;

    for (const auto& row : rows)
    {
        const auto where = o.table.getFileName() + " line " + juce::String (row.line) + ": ";
        const auto m = aur::machineIndex (row.machine.toStdString());
        if (m < 0 || ! aur::machines[m].offered)
            return fail (where + "\"" + row.machine + "\" is not a machine the plug-in offers");
        if (row.name.isEmpty() || zqpresets::legalName (row.name) != row.name)
            return fail (where + "\"" + row.name + "\" cannot be a sound's file name as it is");
        if (! names.insert (row.name.toLowerCase()).second)
            return fail (where + "a second sound named \"" + row.name + "\" (names are told apart in any case)");
        const auto slug = factory_table::slug (row);
        if (! slugs.insert (slug).second)
            return fail (where + "its preset name " + slug + " is another sound's");

        const bool impulse = aur::usesImpulseResponse (m);
        if (impulse == row.response.isEmpty())
            return fail (where + (impulse ? "an IMPULSE sound names its response" : "only an IMPULSE sound has a response"));
        if (impulse && o.checkIr != juce::File() && ! o.checkIr.getChildFile (row.response).existsAsFile())
            return fail (where + "no factory response " + row.response + " in " + o.checkIr.getFullPathName());

        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        if (! set (*processor, "e1_type", row.machine, error))
            return fail (where + error);
        for (const auto& s : row.settings)
        {
            if (s.id == "e1_type")
                return fail (where + "the machine column sets e1_type");
            if (! set (*processor, s.id, s.value, error))
                return fail (where + error);
        }
        if (impulse)
            dynamic_cast<AurevoProcessor&> (*processor).setIrFile (0, o.irFolder.getChildFile (row.response));

        const auto file = o.folder.getChildFile (row.machine).getChildFile (row.name + ".zqsuono");
        if (! zqpresets::writeSoundFile (*processor, pluginKey, row.name, file))
            return fail ("cannot write " + file.getFullPathName());

        juce::MemoryBlock state;
        if (! zqpresets::readSoundFile (file, state))
            return fail (file.getFullPathName() + " does not read back as a sound");

        const auto uri = juce::String (JucePlugin_LV2URI) + ":suoni/" + slug;
        presets << presetTurtle (uri, row.machine + ": " + row.name, state.toBase64Encoding());
        manifest << "<" << uri << ">\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
                 << "\trdfs:seeAlso <presets.ttl> .\n\n";
        std::cout << row.machine << "/" << row.name << "\n";
    }

    if (o.lv2 != juce::File())
    {
        if (! o.lv2.createDirectory()
            || ! o.lv2.getChildFile ("presets.ttl").replaceWithText (presets, false, false, "\n")
            || ! o.lv2.getChildFile ("manifest-presets.ttl").replaceWithText (manifest, false, false, "\n"))
            return fail ("cannot write the LV2 presets in " + o.lv2.getFullPathName());
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;

    Options o;
    juce::StringArray plain;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (juce::CharPointer_UTF8 (argv[i]));
        auto next = [&]() -> juce::File
        {
            return i + 1 < argc ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[++i]))
                                : juce::File();
        };
        if (a == "--ir-folder") o.irFolder = next();
        else if (a == "--check-ir") o.checkIr = next();
        else if (a == "--lv2") o.lv2 = next();
        else plain.add (a);
    }
    if (plain.size() != 2 || o.irFolder == juce::File())
        return fail ("usage: aurevo_soundgen TABLE FOLDER --ir-folder IR_FOLDER [--check-ir BUILT_IR] [--lv2 LV2_FOLDER]");

    o.table = juce::File::getCurrentWorkingDirectory().getChildFile (plain[0]);
    o.folder = juce::File::getCurrentWorkingDirectory().getChildFile (plain[1]);
    return run (o);
}
