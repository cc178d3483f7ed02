// Wall-clock cost of restoring and saving a session state that carries many
// foreign root attributes (a hostile or damaged session), by text size:
//
//     aurevo_state_cost 1 4 8        (megabytes of attributes)
//
// then the largest states a restore takes, at each of its limits.
//
// A measuring tool for the record, not a test: each state is restored into a
// fresh instance, which then saves its state; and a tree holding the same
// attributes is put straight into an instance's parameter tree and saved.
#include "PluginProcessor.h"
#include "StateText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** A fresh instance's own text, with attributes of about `bytes` bytes in all
    added to its root. */
juce::MemoryBlock stateWithAttributes (size_t bytes)
{
    AurevoProcessor source;
    juce::MemoryBlock fresh;
    source.getStateInformation (fresh);
    std::string text (static_cast<const char*> (fresh.getData()) + 8, fresh.getSize() - 9);

    std::string extra;
    extra.reserve (bytes + 32);
    for (int i = 0; extra.size() < bytes; ++i)
        extra += " x" + std::to_string ((i * 7919) % 10000000) + "_" + std::to_string (i) + "=\"1\"";

    const auto rootEnd = text.find ("<AUREVO") + 7;
    text.insert (rootEnd, extra);

    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The largest states a restore takes: the text bound filled by one value,
    the attribute bound, the child-element bound. */
std::vector<std::pair<const char*, juce::MemoryBlock>> statesAtTheLimits()
{
    AurevoProcessor source;
    juce::MemoryBlock fresh;
    source.getStateInformation (fresh);
    const std::string text (static_cast<const char*> (fresh.getData()) + 8, fresh.getSize() - 9);
    const auto rootEnd = text.find ("<AUREVO") + 7;
    const auto childrenEnd = text.rfind ("</AUREVO>");

    auto block = [] (const std::string& t)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) t.size());
        out.write (t.data(), t.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    std::string attributes, children;
    for (int i = 0; i < statetext::limits::maxAttributes - 51; ++i)
        attributes += " x" + std::to_string (i) + "=\"" + std::string (400, 'v') + "\"";
    for (int i = 0; i < statetext::limits::maxChildElements - 24; ++i)
        children += "<X/>";

    auto filled = text;
    filled.insert (rootEnd, " pad=\"\"");
    filled.insert (rootEnd + 6, std::string (statetext::limits::maxTextBytes - filled.size(), 'v'));

    auto withAttributes = text;
    withAttributes.insert (rootEnd, attributes);
    auto withChildren = text;
    withChildren.insert (childrenEnd, children);
    return { { "text", block (filled) }, { "attributes", block (withAttributes) }, { "children", block (withChildren) } };
}

/** The block's text as the parameter tree holds it once restored (the
    framework's own conversion, linear), so a save can be timed on a tree that a
    restore may have refused. */
juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    return juce::ValueTree::fromXml (*juce::parseXML (text));
}

double secondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::printf ("%8s %12s %12s %12s %14s %14s %14s\n", "MB", "block bytes", "restore s", "then save s", "saved bytes",
                 "tree save s", "saved bytes");
    for (int i = 1; i < argc; ++i)
    {
        const auto megabytes = std::atof (argv[i]);
        const auto block = stateWithAttributes ((size_t) (megabytes * 1000000.0));
        AurevoProcessor p;
        const auto restore = secondsOf ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
        juce::MemoryBlock saved;
        const auto save = secondsOf ([&] { p.getStateInformation (saved); });
        AurevoProcessor holder;
        holder.parameters.replaceState (treeOf (block));
        juce::MemoryBlock treeSaved;
        const auto treeSave = secondsOf ([&] { holder.getStateInformation (treeSaved); });
        std::printf ("%8.2f %12zu %12.3f %12.3f %14zu %14.3f %14zu\n", megabytes, block.getSize(), restore, save,
                     saved.getSize(), treeSave, treeSaved.getSize());
        std::fflush (stdout);
    }

    std::printf ("\nat the limits %12s %12s %12s %14s\n", "block bytes", "restore s", "then save s", "saved bytes");
    for (auto& [name, block] : statesAtTheLimits())
    {
        AurevoProcessor p;
        const auto restore = secondsOf ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
        juce::MemoryBlock saved;
        const auto save = secondsOf ([&] { p.getStateInformation (saved); });
        std::printf ("%13s %12zu %12.4f %12.4f %14zu%s\n", name, block.getSize(), restore, save, saved.getSize(),
                     p.sendModeChosen.load() ? "" : "  (refused)");
    }
    return 0;
}
