#pragma once

// The factory library: every response's physical description. The generator
// builds the files from these values and the generator's tests check the files
// against them, so both read this one table.

#include <array>
#include <cmath>
#include <cstdint>

namespace irgen
{
constexpr double sampleRate = 48000.0;
constexpr double maxSeconds = 12.0;       // the loader reads no more than this
constexpr double speedOfSound = 343.0;    // m/s, air at 20 C

constexpr int numBands = 7;
using Bands = std::array<double, numBands>;
constexpr Bands bandCentres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

// The models work per third octave, 20 Hz to 20 kHz (base-two centres around
// 1 kHz); the octave tables below are the measured data they interpolate.
constexpr int numThirds = 31;
inline double thirdOctaveCentre (int band) { return 1000.0 * std::exp2 ((band - 17) / 3.0); }

// Intensity attenuation of air per metre (20 C, 50 % relative humidity), band by band.
constexpr Bands airAttenuation { 0.000092, 0.00025, 0.00046, 0.00085, 0.0022, 0.0076, 0.027 };

/** Absorption coefficients of surfaces, octave bands 125 Hz..8 kHz. */
namespace material
{
constexpr Bands foamPanel      { 0.10, 0.25, 0.45, 0.55, 0.60, 0.60, 0.55 };
constexpr Bands carpet         { 0.05, 0.10, 0.20, 0.30, 0.40, 0.45, 0.45 };
constexpr Bands acousticTile   { 0.25, 0.35, 0.50, 0.60, 0.60, 0.55, 0.50 };
constexpr Bands woodPanel      { 0.16, 0.13, 0.10, 0.08, 0.07, 0.07, 0.07 };
// Porous absorber on an air gap in front of a wall: a studio's bass trap.
constexpr Bands bassTrapWall   { 0.55, 0.55, 0.42, 0.35, 0.30, 0.30, 0.28 };
constexpr Bands woodFloor      { 0.15, 0.11, 0.10, 0.07, 0.06, 0.07, 0.07 };
constexpr Bands brick          { 0.03, 0.03, 0.03, 0.04, 0.05, 0.07, 0.08 };
constexpr Bands concrete       { 0.01, 0.02, 0.02, 0.02, 0.03, 0.04, 0.05 };
constexpr Bands roughConcrete  { 0.05, 0.04, 0.04, 0.05, 0.06, 0.07, 0.08 };
constexpr Bands treatedWall    { 0.08, 0.15, 0.22, 0.28, 0.30, 0.30, 0.28 };
constexpr Bands stoneAndGlass  { 0.12, 0.08, 0.06, 0.05, 0.05, 0.05, 0.06 };
constexpr Bands paintedBlock   { 0.10, 0.05, 0.06, 0.07, 0.09, 0.08, 0.08 };
constexpr Bands plaster        { 0.03, 0.03, 0.02, 0.03, 0.04, 0.05, 0.05 };
// Occupied upholstered seats: an audience absorbs well down to 125 Hz, which
// holds a hall's bass ratio near the 1.1-1.3 that concert halls measure.
constexpr Bands seatedAudience { 0.50, 0.62, 0.72, 0.78, 0.80, 0.80, 0.76 };
constexpr Bands woodenPews     { 0.10, 0.12, 0.15, 0.16, 0.15, 0.14, 0.13 };
constexpr Bands stone          { 0.02, 0.02, 0.03, 0.04, 0.05, 0.05, 0.06 };
constexpr Bands parkedCars     { 0.10, 0.09, 0.08, 0.08, 0.07, 0.07, 0.07 };
} // namespace material

struct Point
{
    double x, y, z;
};

/** Walls in the order the image-source counts use: x = 0, x = width,
    y = 0, y = length, the floor (z = 0) and the ceiling (z = height). */
enum Surface { leftWall, rightWall, frontWall, backWall, floorSurface, ceiling, numSurfaces };

struct Room
{
    const char* file;            // path in the library, also the name the menu shows
    const char* trueStereoFile;  // four-channel version, or nullptr
    Point size;                  // width (x), length (y), height (z), metres
    std::array<Bands, numSurfaces> absorption;
    Point source;                // the stereo file's source
    Point sourceLeft, sourceRight; // the true-stereo file's two sources
    Point micLeft, micRight;     // spaced omnidirectional pair
    double mixingTime;           // s: image sources up to here, diffuse tail after
    double crossfade;            // s, centred on the mixing time
    std::uint64_t seed;
};

namespace m = material;

// Sources stand towards the front wall (y = 0), the pair faces them.
constexpr std::array<Room, 9> rooms { {
    { "Stanze/Cabina vocale.wav", nullptr, { 2.0, 1.7, 2.3 },
      { m::treatedWall, m::treatedWall, m::foamPanel, m::woodPanel, m::carpet, m::treatedWall },
      { 1.0, 0.45, 1.6 }, {}, {}, { 0.88, 1.2, 1.55 }, { 1.12, 1.2, 1.55 }, 0.025, 0.010, 0x5eed0001 },
    { "Stanze/Studio in legno.wav", nullptr, { 5.2, 4.1, 2.8 },
      { m::woodPanel, m::woodPanel, m::woodPanel, m::bassTrapWall, m::woodFloor, m::acousticTile },
      { 2.5, 1.3, 1.5 }, {}, {}, { 2.1, 3.0, 1.6 }, { 2.9, 3.0, 1.6 }, 0.040, 0.015, 0x5eed0002 },
    { "Stanze/Sala batteria.wav", nullptr, { 7.3, 5.6, 3.6 },
      { m::brick, m::brick, m::woodPanel, m::paintedBlock, m::woodFloor, m::acousticTile },
      { 3.5, 2.0, 1.0 }, {}, {}, { 2.6, 4.0, 2.2 }, { 4.4, 4.0, 2.2 }, 0.050, 0.020, 0x5eed0003 },
    { "Camere/Camera eco in cemento.wav", nullptr, { 6.1, 4.3, 3.4 },
      { m::roughConcrete, m::roughConcrete, m::roughConcrete, m::roughConcrete, m::concrete, m::roughConcrete },
      { 1.4, 1.1, 1.2 }, {}, {}, { 4.1, 3.2, 2.1 }, { 4.9, 2.6, 2.3 }, 0.060, 0.020, 0x5eed0004 },
    { "Spazi/Tromba delle scale.wav", nullptr, { 4.2, 3.1, 17.5 },
      { m::plaster, m::plaster, m::paintedBlock, m::plaster, m::concrete, m::plaster },
      { 1.3, 1.0, 1.6 }, {}, {}, { 2.4, 2.0, 8.0 }, { 3.2, 2.3, 8.6 }, 0.080, 0.030, 0x5eed0005 },
    { "Spazi/Parcheggio sotterraneo.wav", nullptr, { 48.0, 32.0, 2.7 },
      { m::concrete, m::concrete, m::concrete, m::paintedBlock, m::parkedCars, m::concrete },
      { 20.0, 9.0, 1.5 }, {}, {}, { 18.5, 17.0, 1.6 }, { 21.5, 17.0, 1.6 }, 0.100, 0.030, 0x5eed0006 },
    { "Sale/Sala da concerto.wav", "Sale/Sala da concerto true stereo.wav", { 26.0, 42.0, 17.0 },
      { m::woodPanel, m::woodPanel, m::woodPanel, m::treatedWall, m::seatedAudience, m::plaster },
      { 13.0, 5.0, 1.8 }, { 9.5, 5.5, 1.8 }, { 16.5, 5.5, 1.8 },
      { 12.0, 17.0, 3.2 }, { 14.0, 17.0, 3.2 }, 0.150, 0.040, 0x5eed0007 },
    { "Chiese/Chiesa.wav", nullptr, { 14.0, 32.0, 13.0 },
      { m::stoneAndGlass, m::stoneAndGlass, m::stone, m::stone, m::woodenPews, m::woodPanel },
      { 7.0, 3.0, 1.7 }, {}, {}, { 6.0, 16.0, 2.5 }, { 8.0, 16.0, 2.5 }, 0.150, 0.040, 0x5eed0008 },
    { "Chiese/Cattedrale.wav", "Chiese/Cattedrale true stereo.wav", { 32.0, 92.0, 28.0 },
      { m::stoneAndGlass, m::stoneAndGlass, m::stone, m::stoneAndGlass, m::woodenPews, m::stoneAndGlass },
      { 16.0, 8.0, 1.8 }, { 12.0, 8.5, 1.8 }, { 20.0, 8.5, 1.8 },
      { 14.5, 30.0, 4.0 }, { 17.5, 30.0, 4.0 }, 0.250, 0.060, 0x5eed0009 },
} };

/** A thin steel plate held at its edges, struck at one point, heard at two. */
struct Plate
{
    const char* file;
    double width, length, thickness;    // m
    double youngsModulus, poisson, density;
    double lowestMode, highestMode;     // Hz: modes outside are left out
    double lowT60, dampingCorner;       // decay of the low modes; T60 halves by this frequency
    double contactRadius;               // m: the driver and the pickups touch the plate over this
    double irregularity;                // each mode moved by up to this fraction of its frequency
    std::uint64_t seed;                 // of the irregularities
    Point driver, pickupLeft, pickupRight; // fractions of width and length (z unused)
    double seconds;
};

// Thinner than the classic half millimetre: 0.3 mm gives 2.3 modes per hertz
// (pi a b / 4 times sqrt (rho h / D)), so that the modes crowd each other
// enough for none to ring on out of its third octave by the luck of its shape
// at the driver and the pickups. The sides are not in a whole ratio, and a real
// sheet's thickness and tension vary by a percent or so: the ideal box's
// families of modes along an edge, which bunch into combs that ring on, do not
// survive in it either. The modes go on up to 22 kHz; what takes them down in
// the top octave is the transducers' size and the losses, not a cut.
constexpr Plate plate { "Piastre/Piastra in acciaio.wav", 2.0, 1.06, 0.0003, 2.0e11, 0.3, 7850.0,
                        30.0, 22000.0, 4.5, 2000.0, 0.002, 0.015, 0x5eed0010,
                        { 0.37, 0.43, 0 }, { 0.71, 0.27, 0 }, { 0.21, 0.76, 0 }, 5.5 };

/** A helical spring: a feedback loop whose dispersion is a chain of stretched
    allpasses (low chirps) beside a chain of plain ones (high chirps). */
struct Spring
{
    double echoTime;       // s, one round trip of the low chirps
    double t60;            // s
    double lowCoefficient; // of each stretched allpass
    int stretch;           // its delay in samples: the low chirps live below fs / (2 stretch)
    int lowStages;
    double highCoefficient;
    int highStages;
    double highEchoTime, highT60, highLevel;
};

struct SpringTank
{
    const char* file;
    Spring left, right;
    double seconds;
};

constexpr SpringTank springTank { "Molle/Molla.wav",
    { 0.047, 3.0, 0.55, 5, 80, -0.55, 120, 0.021, 1.4, 0.25 },
    { 0.053, 3.2, 0.58, 5, 80, -0.52, 120, 0.024, 1.5, 0.25 },
    3.8 };

} // namespace irgen
