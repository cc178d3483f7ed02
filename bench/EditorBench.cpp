// What an open editor costs the message thread: the 50 ms tick when nothing
// changed (control refresh, signature, one comparison) against painting the
// whole window, which is what the tick saves by not repainting.
#include "EditorTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
void idleTick (benchmark::State& state)
{
    AurevoProcessor processor;
    OpenEditor<> editor (processor);
    for (auto _ : state)
        AurevoEditorTestAccess::tick (*editor);
}

void tickAfterAParameterMoved (benchmark::State& state)
{
    AurevoProcessor processor;
    OpenEditor<> editor (processor);
    auto* decay = processor.parameters.getParameter ("e1_decay");
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        decay->setValueNotifyingHost (value);
        AurevoEditorTestAccess::tick (*editor);
    }
}

void fullRedraw (benchmark::State& state)
{
    AurevoProcessor processor;
    OpenEditor<> editor (processor);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (idleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (tickAfterAParameterMoved)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullRedraw)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
