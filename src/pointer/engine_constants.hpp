#pragma once

// The pointer engine's numbers, each written once.
namespace velmora::engine {

inline constexpr double kAngleLimit = 80;         // degrees
inline constexpr double kReferenceHalfAngle = 25;  // degrees: reaches a side edge at speed 1
// Bounds of 25° / speed for the speeds the settings accept (any finite positive one):
// from 90° on the tangent turns the plane over, and near 0° the plane goes to infinity.
inline constexpr double kSmallestHalfAngle = 1e-3;  // degrees
inline constexpr double kLargestHalfAngle = 89;     // degrees
inline constexpr double kResetGap = 0.3;          // s without samples: filters start afresh
inline constexpr double kFilterWindow = 0.2;      // s: longer intervals take the raw point unfiltered
inline constexpr double kPi = 3.141592653589793;

inline constexpr double kTickInterval = 1.0 / 240;         // s
inline constexpr double kTimerLeeway = 200e-6;             // s
inline constexpr double kGlideFactor = 0.5654017914929217;  // 1 − e^(−5/6) per tick: 5 ms time constant
inline constexpr double kRestThreshold = 0.05;             // points, |dx| + |dy|
inline constexpr double kFreshStream = 0.3;                // s since the last sample
inline constexpr double kWatchLost = 1.5;                  // s since the last sample
inline constexpr long kRateFrames = 240;                   // ticks per rate sample
inline constexpr long kLivePointerFrames = 16;             // ticks per pointer hand-over
inline constexpr double kStatusLinePeriod = 0.1;           // s
inline constexpr double kHistorySpan = 1.0;                // s

inline constexpr double kClickLookBack = 0.1;  // s before the packet, without a stamp
inline constexpr double kGrabLookBack = 0.45;  // s before the packet, without a stamp

}  // namespace velmora::engine
