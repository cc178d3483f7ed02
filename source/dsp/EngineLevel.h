#pragma once

namespace aur
{

/** The level knob's bottom: at or below this an engine is muted, and its level
    reads "-inf dB". */
inline constexpr float mutedLevelDb = -29.9f;

} // namespace aur
