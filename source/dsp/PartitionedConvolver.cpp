#include "PartitionedConvolver.h"
#include "ConvolutionKernels.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

namespace aur
{
namespace
{
std::int64_t floorDiv (std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int positiveMod (std::int64_t a, std::int64_t b) { return (int) (a - floorDiv (a, b) * b); }

struct SegmentPlan
{
    int size, offset, partitions;
};

/** Partition sizes double from 64 to 4096; each segment starts at twice its
    size or more, which gives it one partition's worth of time to finish. The
    64s start at 64 and run without slack, at the tick that completes them. */
std::vector<SegmentPlan> planSegments (int length)
{
    std::vector<SegmentPlan> plan;
    int offset = PartitionedConvolver::tick;
    for (int size = PartitionedConvolver::tick; offset < length; size *= 2)
    {
        const bool last = size == PartitionedConvolver::largestPartition;
        const int upTo = last ? length : 2 * (2 * size);  // the next size starts at twice itself
        const int partitions = (std::min (upTo, length) - offset + size - 1) / size;
        plan.push_back ({ size, offset, partitions });
        offset += partitions * size;
    }
    return plan;
}
} // namespace

struct PartitionedConvolver::Segment
{
    enum class Kind { forward, separate, multiplyAll, multiplyOlder, multiplyOlderAhead, multiplyNewest, combine, inverse };
    struct Step
    {
        Kind kind;
        int a, b;
        double cost;
    };

    Segment (const SegmentPlan& p, int responsePairs)
        : size (p.size), offset (p.offset), partitions (p.partitions), pairs (responsePairs),
          ticksPerPeriod (p.size / tick), lag (p.offset >= 2 * p.size ? 1 : 0),
          stride ((p.size + 1 + 7) / 8 * 8), fft (2 * p.size)
    {
        // One block for all: they go together, and one mapping costs the
        // system less to make and to give back than six.
        const auto spectrum = (std::size_t) (4 * stride);
        AlignedBuffer::allocateTogether ({ { &spectra, spectrum * (std::size_t) (partitions * pairs) },
                                           { &inputs, spectrum * (std::size_t) partitions },
                                           { &acc, 2 * spectrum },  // this period's and the next one's
                                           { &workRe, (std::size_t) (2 * size) },
                                           { &workIm, (std::size_t) (2 * size) },
                                           { &output, (std::size_t) (2 * 2 * 2 * size) } });
        planSteps();
    }

    float* inputSlot (int k) const { return inputs.get() + (std::size_t) k * kernels::groupFloats; }
    /** The response spectra of the left input's pair (0) or the right's (1), each laid out as `inputs`. */
    float* pairSpectra (int pair) const { return spectra.get() + (std::size_t) pair * 4 * (std::size_t) stride * (std::size_t) partitions; }
    std::size_t groupStride() const { return (std::size_t) partitions * kernels::groupFloats; }

    // Step costs, for spreading the steps over slices, are times in units of
    // a leaf transform's instruction count (fitted to the kernels' timings on
    // an AVX2 machine with the history full). The multiply-adds stream the
    // spectra from memory and take about four times as long per instruction
    // as the transforms; separating writes the input spectra far apart.
    static constexpr double macCostPerBin = 9.5;  // per bin and partition, both channels
    static constexpr double macStepCost = 12000.0;

    void planSteps()
    {
        for (int s = 0; s < fft.steps(); ++s)
            steps.push_back ({ Kind::forward, s, 0, fft.stepCost (s, true) });
        // The folds of long transforms go in two halves, like the leaves: no
        // step is much more than a 1024-point transform.
        const int folds = size >= 1024 ? 2 : 1;
        const int groupCount = size / 8 + 1;
        for (int f = 0; f < folds; ++f)
            steps.push_back ({ Kind::separate, groupCount * f / folds, groupCount * (f + 1) / folds,
                               (6.0 + 0.07 * partitions) * size / folds });

        // Long periods have slices to spare before the transform is done: the
        // multiply-adds of the older partitions, whose input spectra are there
        // when the period starts, go apart from the newest partition's, which
        // waits for this period's transform. Short periods do all in one.
        const int forwardSteps = fft.steps() + folds;  // the leaves and stages, then the folds
        const int inverseSteps = folds + fft.steps();  // the combines, then the stages and leaves
        const bool longPeriod = ticksPerPeriod - forwardSteps - inverseSteps >= 2;
        struct Part
        {
            Kind kind;
            int partitions;
        };
        std::vector<Part> parts { { Kind::multiplyAll, partitions } };
        if (longPeriod)
            parts = { { Kind::multiplyOlder, partitions - 1 }, { Kind::multiplyNewest, 1 } };
        // Steps of about a leaf's cost: fine enough to spread evenly, coarse
        // enough that calling them costs little. Both parts take the same bin
        // groups, so that the newest adds to what the older left in each.
        const int bins = stride;
        const int groups = std::clamp ((int) std::ceil (macCostPerBin * pairs * partitions * bins / macStepCost), 1, bins / 8);
        for (const auto& part : parts)
        {
            const double perBin = macCostPerBin * pairs * part.partitions;
            if (perBin <= 0.0)
                continue;
            for (int g = 0; g < groups; ++g)
            {
                const int from = bins * g / groups / 8 * 8;
                const int to = bins * (g + 1) / groups / 8 * 8;
                if (to > from)
                    steps.push_back ({ part.kind, from, to, perBin * (to - from) });
            }
        }
        for (int f = 0; f < folds; ++f)
            steps.push_back ({ Kind::combine, (size + 1) * f / folds, (size + 1) * (f + 1) / folds, 13.0 * size / folds });
        for (int s = 0; s < fft.steps(); ++s)
            steps.push_back ({ Kind::inverse, s, 0, fft.stepCost (s, false) });

        std::vector<int> tickOf;
        if (longPeriod)
        {
            // Long periods: one transform step to a slice, the forward ones
            // first and the inverse ones last. The older multiply-adds spread
            // evenly over a whole period's slices, from the end of the forward
            // transform of the period before (whose input is then the newest
            // of the older ones) to the start of this one's; the newest
            // spread over the slices between the transforms. How the costs of
            // transforms and multiply-adds compare moves with how much of the
            // history is filled; this way no slice carries more than one
            // transform step either way, and a full history weighs the same on
            // every slice.
            const int inverseFrom = ticksPerPeriod - inverseSteps;
            int older = 0, newer = 0, forward = 0, inverse = 0;
            int olderSteps = 0, newestSteps = 0;
            for (const auto& st : steps)
            {
                olderSteps += st.kind == Kind::multiplyOlder;
                newestSteps += st.kind == Kind::multiplyNewest;
            }
            for (auto& st : steps)
            {
                switch (st.kind)
                {
                    case Kind::forward:
                    case Kind::separate: tickOf.push_back (forward++); break;
                    case Kind::multiplyAll:
                    case Kind::multiplyOlderAhead: tickOf.push_back (forward); break;  // not made here
                    case Kind::multiplyOlder:
                    {
                        const int at = forwardSteps + (older++ * ticksPerPeriod) / olderSteps;
                        if (at < ticksPerPeriod)
                            st.kind = Kind::multiplyOlderAhead;
                        tickOf.push_back (at % ticksPerPeriod);
                        break;
                    }
                    case Kind::multiplyNewest:
                        tickOf.push_back (forwardSteps + (newer++ * (inverseFrom - forwardSteps)) / newestSteps);
                        break;
                    case Kind::combine:
                    case Kind::inverse: tickOf.push_back (inverseFrom + inverse++); break;
                }
            }
        }
        else
        {
            // Short periods: each step, in order, goes to the slice where the
            // running cost before it falls, so every slice carries about the
            // same share.
            double total = 0.0;
            for (const auto& st : steps)
                total += st.cost;
            double before = 0.0;
            for (const auto& st : steps)
            {
                tickOf.push_back (std::min (ticksPerPeriod - 1, (int) (before / total * ticksPerPeriod)));
                before += st.cost;
            }
        }

        // Run order: by slice, and within a slice in the order above, which
        // keeps every step after the ones it reads from.
        std::vector<int> order (steps.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;
        std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return tickOf[(size_t) a] < tickOf[(size_t) b]; });
        std::vector<Step> sorted;
        for (int i : order)
            sorted.push_back (steps[(size_t) i]);
        steps = std::move (sorted);

        firstStep.assign ((std::size_t) ticksPerPeriod + 1, 0);
        for (int t = 0, i = 0; t <= ticksPerPeriod; ++t)
        {
            while (i < (int) steps.size() && tickOf[(size_t) order[(size_t) i]] < t)
                ++i;
            firstStep[(size_t) t] = i;
        }
    }

    double tickCost (int t) const
    {
        double c = 0.0;
        for (int i = firstStep[(size_t) t]; i < firstStep[(size_t) t + 1]; ++i)
            c += steps[(size_t) i].cost;
        return c;
    }

    void reset() noexcept
    {
        output.clear();
        workRe.clear();
        workIm.clear();
        acc.clear();
        accNow = acc.get();
        accNext = acc.get() + accLength();
        newest = 0;
        filled = 0;
        window0 = window1 = nullptr;
        writeTo = output.get();
    }

    void startPeriod (std::int64_t time, const float* history, int historyLength) noexcept
    {
        const int start = positiveMod (time - 2 * size, historyLength);
        window0 = history + start;
        window1 = history + 2 * historyLength + start;
        // The ring runs backwards, so newest to oldest lies forwards in memory.
        newest = (newest + partitions - 1) % partitions;
        filled = std::min (filled + 1, partitions);
        const auto period = floorDiv (time - phase, size);
        writeTo = output.get() + (period & 1) * 4 * size;
        accNow = acc.get() + (period & 1) * accLength();
        accNext = acc.get() + ((period + 1) & 1) * accLength();
    }

    std::size_t accLength() const noexcept { return (std::size_t) (4 * stride); }

    void multiplyAccumulate (int newestSlot, int kFrom, int kTo, const Step& s, float* into, bool add) const noexcept
    {
        if (pairs == 2)
            kernels::multiplyAccumulateTrueStereo (inputs.get(), newestSlot, partitions, kFrom, kTo, pairSpectra (0),
                                                   pairSpectra (1), partitions, stride, s.a / 8, s.b / 8, into, add);
        else
            kernels::multiplyAccumulate (inputs.get(), newestSlot, partitions, kFrom, kTo, spectra.get(), partitions,
                                         stride, s.a / 8, s.b / 8, into, add);
    }

    void run (const Step& s) noexcept
    {
        float* zr = workRe.get();
        float* zi = workIm.get();
        const auto st = (std::size_t) stride;
        switch (s.kind)
        {
            case Kind::forward:
                fft.forwardStep (s.a, window0, window1, zr, zi);
                break;
            case Kind::separate:
            {
                kernels::separate (zr, zi, 2 * size, 1.0f, inputSlot (newest), groupStride(), s.a, s.b);
                break;
            }
            case Kind::multiplyAll:
                multiplyAccumulate (newest, 0, filled, s, accNow, false);
                break;
            case Kind::multiplyOlder:
                multiplyAccumulate (newest, 1, filled, s, accNow, false);
                break;
            case Kind::multiplyOlderAhead:
            {
                // For the next period: its newest slot is the one before this
                // period's, and its history one partition fuller.
                const int nextNewest = (newest + partitions - 1) % partitions;
                const int nextFilled = std::min (filled + 1, partitions);
                multiplyAccumulate (nextNewest, 1, nextFilled, s, accNext, false);
                break;
            }
            case Kind::multiplyNewest:
                multiplyAccumulate (newest, 0, 1, s, accNow, partitions > 1);
                break;
            case Kind::combine:
            {
                const float* y = accNow;
                kernels::combine (y, y + st, y + 2 * st, y + 3 * st, 2 * size, zr, zi, s.a, s.b);
                break;
            }
            case Kind::inverse:
                fft.inverseStep (s.a, zr, zi, writeTo, writeTo + 2 * size, size);
                break;
        }
    }

    /** Output 0 and 1 of this segment for `time` on, contiguous up to the next tick. */
    const float* read (std::int64_t time, int channel) const noexcept
    {
        const auto current = floorDiv (time - phase, size);
        const auto period = current - lag;
        const int at = (int) (time - phase - current * size);
        return output.get() + (period & 1) * 4 * size + channel * 2 * size + size + at;
    }

    const int size, offset, partitions, pairs, ticksPerPeriod, lag, stride;
    int phase = 0;  // samples, a multiple of tick below size: where periods start
    int phases[2] = {};  // the phase in either schedule
    StagedFft fft;
    AlignedBuffer spectra, inputs, acc, workRe, workIm, output;
    std::vector<Step> steps;
    std::vector<int> stepTick, firstStep;
    int newest = 0, filled = 0;
    float* accNow = nullptr;   // the sums of this period
    float* accNext = nullptr;  // the older partitions' sums of the next one
    const float* window0 = nullptr;
    const float* window1 = nullptr;
    float* writeTo = nullptr;
};

PartitionedConvolver::PartitionedConvolver (const float* response0, const float* response1, int length,
                                            float gain, int side)
    : PartitionedConvolver (std::array<const float*, 2> { response0, response1 }.data(), &gain, 1, length, side)
{
}

PartitionedConvolver::PartitionedConvolver (const TrueStereo& r, int length)
    : PartitionedConvolver (std::array<const float*, 4> { r.leftToLeft, r.leftToRight, r.rightToLeft, r.rightToRight }.data(),
                            std::array<float, 2> { r.leftGain, r.rightGain }.data(), 2, length, 0)
{
}

PartitionedConvolver::PartitionedConvolver (const float* const* responses, const float* gains, int responsePairs,
                                            int length, int side)
    : responseLength (std::max (0, length)), headLength (std::min (responseLength, tick)), pairs (responsePairs)
{
    // The history's size depends on the segments, planned first.
    for (const auto& p : planSegments (responseLength))
        segments.push_back (std::make_unique<Segment> (p, pairs));

    int largest = tick;
    for (const auto& s : segments)
        largest = std::max (largest, s->size);
    // A window of 2P must stay readable for the P samples its steps take.
    historyLength = 4 * largest;
    AlignedBuffer::allocateTogether ({ { &head, (std::size_t) (2 * pairs * tick) },
                                       { &history, (std::size_t) (2 * 2 * historyLength) } });

    for (int ch = 0; ch < 2 * pairs; ++ch)
    {
        const float* h = responses[ch];
        const float gain = gains[ch / 2];
        for (int j = 0; j < headLength; ++j)
            head.get()[ch * tick + (tick - 1 - j)] = h[j] * gain;
    }

    // Partition spectra, each pair of responses through one transform, scaled
    // so the separated product needs no further gain: 2 from the separation of
    // the input, 2 N from the separation of this response and the inverse.
    for (auto& s : segments)
    {
        const int n = 2 * s->size;
        AlignedBuffer re, im;
        AlignedBuffer::allocateTogether ({ { &re, (std::size_t) n }, { &im, (std::size_t) n } });
        for (int pair = 0; pair < pairs; ++pair)
        {
            const float* r0 = responses[2 * pair];
            const float* r1 = responses[2 * pair + 1];
            const float gain = gains[pair];
            for (int k = 0; k < s->partitions; ++k)
            {
                re.clear();
                im.clear();
                const int from = s->offset + k * s->size;
                const int count = std::min (s->size, responseLength - from);
                for (int i = 0; i < count; ++i)
                {
                    re.get()[i] = r0[from + i] * gain;
                    im.get()[i] = r1[from + i] * gain;
                }
                s->fft.forward (re.get(), im.get(), s->workRe.get(), s->workIm.get());
                kernels::separate (s->workRe.get(), s->workIm.get(), n, 1.0f / (4.0f * (float) n),
                                   s->pairSpectra (pair) + (std::size_t) k * kernels::groupFloats, s->groupStride(),
                                   0, s->size / 8 + 1);
            }
        }
    }

    // Shift each segment's schedule, largest first, to where it adds least to
    // the busiest slice of the longest period. Up to four convolvers run at
    // once (two stereo ones that always run side by side, twice while a new
    // response fades in), placed in turn: side 0, side 1, then both again for
    // the second schedule. A true-stereo convolver runs alone, two while one
    // fades in.
    const int slices = largest / tick;
    const int sides = pairs == 2 ? 1 : 2;
    std::vector<double> load ((size_t) slices, 0.0);
    for (int copy = 0; copy < 2 * sides; ++copy)
        for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        {
            auto& s = **it;
            int best = 0;
            double bestPeak = 1e300;
            for (int o = 0; o < s.ticksPerPeriod; ++o)
            {
                double peak = 0.0;
                for (int t = 0; t < slices; ++t)
                    peak = std::max (peak, load[(size_t) t] + s.tickCost (positiveMod (t - o, s.ticksPerPeriod)));
                if (peak < bestPeak - 1e-9)
                {
                    bestPeak = peak;
                    best = o;
                }
            }
            for (int t = 0; t < slices; ++t)
                load[(size_t) t] += s.tickCost (positiveMod (t - best, s.ticksPerPeriod));
            if (copy % sides == side % sides)
                s.phases[(size_t) (copy / sides)] = best * tick;
        }

    for (auto& seg : segments)
        seg->phase = seg->phases[0];
    reset();
}

PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::reset() noexcept
{
    history.clear();
    for (auto& s : segments)
        s->reset();
    position = 0;
    lastTick = -1;
}

void PartitionedConvolver::followOn (const PartitionedConvolver& previous) noexcept
{
    // A convolver that has seen no input is all silence: only its clock and its
    // schedule need setting, and nothing needs clearing.
    schedule = 1 - previous.schedule;
    for (auto& s : segments)
        s->phase = s->phases[schedule];
    position = previous.position;
    lastTick = -1;
}

void PartitionedConvolver::runTick (std::int64_t time) noexcept
{
    for (auto& sp : segments)
    {
        auto& s = *sp;
        const int t = positiveMod ((time - s.phase) / tick, s.ticksPerPeriod);
        if (t == 0)
            s.startPeriod (time, history.get(), historyLength);
        else if (s.window0 == nullptr)
            continue;  // before its first period everything it would compute is silence
        for (int i = s.firstStep[(size_t) t]; i < s.firstStep[(size_t) t + 1]; ++i)
            s.run (s.steps[(size_t) i]);
    }
}

void PartitionedConvolver::addSegmentOutputs (std::int64_t time, float* out0, float* out1, int n) const noexcept
{
    for (const auto& s : segments)
    {
        const float* y0 = s->read (time, 0);
        const float* y1 = s->read (time, 1);
        for (int i = 0; i < n; ++i)
        {
            out0[i] += y0[i];
            out1[i] += y1[i];
        }
    }
}

void PartitionedConvolver::process (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    float* h0 = history.get();
    float* h1 = h0 + 2 * historyLength;
    const int mask = historyLength - 1;

    for (int done = 0; done < n;)
    {
        if (position % tick == 0 && position != lastTick)
        {
            runTick (position);
            lastTick = position;
        }
        const int len = std::min (n - done, tick - (int) (position % tick));

        // The history is written twice, historyLength apart, so that any window
        // up to historyLength long reads straight through.
        const int at = (int) (position & mask);
        for (int i = 0; i < len; ++i)
        {
            const float a = in0[done + i], b = in1[done + i];
            const int w = (at + i) & mask;
            h0[w] = h0[w + historyLength] = a;
            h1[w] = h1[w + historyLength] = b;
        }

        // The head's window ends at the newest sample; the mirror keeps it contiguous.
        const int from = (at - (tick - 1)) & mask;
        if (pairs == 2)
        {
            const float* taps = head.get();
            kernels::directHeadTrueStereo (taps, h0 + from, taps + 2 * tick, h1 + from, out0 + done, len);
            kernels::directHeadTrueStereo (taps + tick, h0 + from, taps + 3 * tick, h1 + from, out1 + done, len);
        }
        else
        {
            kernels::directHead (head.get(), h0 + from, out0 + done, len);
            kernels::directHead (head.get() + tick, h1 + from, out1 + done, len);
        }
        addSegmentOutputs (position, out0 + done, out1 + done, len);

        position += len;
        done += len;
    }
}

} // namespace aur
