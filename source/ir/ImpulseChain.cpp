#include "PluginProcessor.h"

void AurevoProcessor::processImpulseChain (int, float* outL, float* outR, int n, float, float)
{
    juce::FloatVectorOperations::clear (outL, n);
    juce::FloatVectorOperations::clear (outR, n);
}
