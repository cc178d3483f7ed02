#pragma once

#include "ImpulseReverb.h"
#include "Machines.h"
#include "NetworkMachine.h"

#include <tuple>

namespace aur
{
/** The machines one engine holds, one object per kind of the machine table,
    and the one place that maps a row's kind to its class.

    Every machine class offers the same operations, called without a virtual
    call (the kind is switched on once per chunk):
      prepare (rate, maximum chunk)   allocates; the audio thread does not run
      reset()                         silences its audio (a fault, or sleep)
      machineChanged()                the strip leaves it or takes it up, after
                                      its output has faded out
      setSettings (MachineSettings)   the chunk's knobs, before process
      process (inL, inR, outL, outR, n)
                                      n samples; the inputs are the strip's own
                                      and may be overwritten, the outputs are
                                      written whole
      canSound()                      whether it can give any sound at all
      restHold()                      how long the strip must see silence
                                      before the machine may rest: longer
                                      than it can carry a sound unheard
      mayRest()                       whether nothing keeps it from resting now
      wakesAtOnce()                   whether, asleep, it must run now, input
                                      or not */
class MachineRack
{
public:
    /** Calls f with the object behind machine m (a row index, clamped). */
    template <typename F>
    decltype (auto) with (int32_t m, F&& f)
    {
        switch (machineAt (m).kind)
        {
            case MachineKind::network: return f (std::get<NetworkMachine> (objects));
            case MachineKind::impulse: return f (std::get<ImpulseReverb> (objects));
            case MachineKind::announced: break;
        }
        return f (std::get<SilentMachine> (objects));
    }

    template <typename F>
    decltype (auto) with (int32_t m, F&& f) const
    {
        return const_cast<MachineRack&> (*this).with (m, [&f] (const auto& machine) { return f (machine); });
    }

    /** Calls f with every object. */
    template <typename F>
    void forEach (F&& f)
    {
        std::apply ([&f] (auto&... machine) { (f (machine), ...); }, objects);
    }

    NetworkMachine& network() { return std::get<NetworkMachine> (objects); }
    ImpulseReverb& impulse() { return std::get<ImpulseReverb> (objects); }

private:
    std::tuple<NetworkMachine, ImpulseReverb, SilentMachine> objects;
};
} // namespace aur
