#include "IrHandover.h"

namespace aur
{

IrHandover::~IrHandover()
{
    collect();
    delete pending.exchange (nullptr);
    delete carrier;
}

void IrHandover::post (Response&& response)
{
    collect();
    auto* parcel = new Response (std::move (response));
    // A response the audio thread never took is freed here, on this thread.
    delete pending.exchange (parcel, std::memory_order_acq_rel);
}

void IrHandover::runWith (const Response& parcel) noexcept
{
    runningSides = parcel.second != nullptr;
    runningTrueStereo = runningSides || (parcel.first != nullptr && parcel.first->isTrueStereo());
}

bool IrHandover::giveBack (Response* parcel) noexcept
{
    for (auto& slot : returned)
    {
        Response* empty = nullptr;
        if (slot.compare_exchange_strong (empty, parcel, std::memory_order_release, std::memory_order_relaxed))
            return true;
    }
    return false;  // both return slots still full: try again next block
}

bool IrHandover::deliver (CrossfadingConvolver& convA, CrossfadingConvolver& convB) noexcept
{
    if (carrier != nullptr)
    {
        if (! carrierLoaded)
        {
            if (convA.isFading() || convB.isFading())
                return false;
            // The parcel's pointers are empty since its convolvers started, so
            // these resets free nothing.
            carrier->first.reset (convA.takeFadedOut());
            carrier->second.reset (convB.takeFadedOut());
            carrierLoaded = true;
        }
        if (! giveBack (carrier))
            return false;
        carrier = nullptr;
        carrierLoaded = false;
    }

    if (pending.load (std::memory_order_relaxed) == nullptr)
        return false;
    auto* parcel = pending.exchange (nullptr, std::memory_order_acq_rel);
    if (parcel == nullptr)
        return false;

    runWith (*parcel);
    convA.start (parcel->first.release());
    if (parcel->second != nullptr)
        convB.start (parcel->second.release());
    carrier = parcel;
    return true;
}

void IrHandover::collect()
{
    for (auto& slot : returned)
        delete slot.exchange (nullptr, std::memory_order_acquire);
}

void IrHandover::settle (CrossfadingConvolver& convA, CrossfadingConvolver& convB)
{
    delete carrier;
    carrier = nullptr;
    carrierLoaded = false;
    collect();

    std::unique_ptr<Response> parcel (pending.exchange (nullptr, std::memory_order_acq_rel));
    if (parcel != nullptr)
    {
        runWith (*parcel);
        convA.adopt (std::move (parcel->first));
        if (parcel->second != nullptr)
            convB.adopt (std::move (parcel->second));
    }
    else
    {
        convA.endFade();
        convB.endFade();
    }
}

} // namespace aur
