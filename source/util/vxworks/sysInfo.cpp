/*
 * Answers questions about the system from constants and from the platform's clock and memory
 * partition. Initialisation fills one shared record, which the version getters read; before that
 * they answer 0. The time and memory queries ask the platform afresh on each call.
 */
#include "util/timeOfDay.h"
#include "util/utilInit.h"

#include <qvzor/sysInfo.h>

#include <vx/clock.h>
#include <vx/memory.h>

namespace {

constexpr u32 kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t kSecondsFrom1904To1970 = 2'082'844'800;

/// 2^64 / 10^9, truncated.
constexpr std::uint64_t kFractionPerNanosecond = 0x4'4B82'FA09;

constexpr u32 kTargetProcessors = 1;
constexpr u32 kTargetPointerSize = 4;

struct tSystemInformation {
   u32 kind;
   u32 majorVersion;
   u32 minorVersion;
};

tSystemInformation sSystemInformation{};

} // namespace

i32 sysInfoInit(void*)
{
   sSystemInformation = {.kind = kSysInfoOSVxWorks, .majorVersion = 5, .minorVersion = 5};
   return kStatusSuccess;
}

i32 sysInfoCleanup(void*) { return kStatusSuccess; }

u32 sysInfoGetOS() { return sSystemInformation.kind; }
u32 sysInfoGetOSMajor() { return sSystemInformation.majorVersion; }
u32 sysInfoGetOSMinor() { return sSystemInformation.minorVersion; }

i128 tZORSysInfo::getTime(i32*)
{
   nVx::tTimespec now{};
   nVx::clock_gettime(nVx::kClockRealtime, &now);
   // The constant is truncated, so even 999,999,999 ns stays below a whole second in the fraction;
   // 500,000,000 ns gives just under 2^63.
   return i128::fromParts(now.seconds + kSecondsFrom1904To1970, now.nanoseconds * kFractionPerNanosecond);
}

u64 timeOfDayIn(tTimerTimeUnit unit)
{
   nVx::tTimespec now{};
   nVx::clock_gettime(nVx::kClockRealtime, &now);
   // Widened before multiplying, since a 32-bit product would overflow from 5 seconds on.
   std::uint64_t const nanoseconds = std::uint64_t{now.seconds} * kNanosecondsPerSecond + now.nanoseconds;
   return tTimerUtility::convert(nanoseconds, kTimerNanoseconds, unit);
}

i128 tZORSysInfo::getTimeResolution(i32* callerStatus)
{
   tStatus status{callerStatus};
   // A status that has already failed yields 0 without asking the clock; a failing clock yields
   // -1.
   if (status.failed()) return 0;

   nVx::tTimespec tick{};
   if (nVx::clock_getres(nVx::kClockRealtime, &tick) != nVx::kOk) return status.set(kStatusOSError, i128{-1});
   return i128{tick.nanoseconds} /= kNanosecondsPerSecond;
}

u64 tZORSysInfo::getPhysicalMemorySize(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;

   nVx::tPartitionInfo partition{};
   if (nVx::memPartInfoGet(nVx::memSysPartId, &partition) != nVx::kOk) return status.set(kStatusOSError, u64{});
   // Free and allocated bytes together give the partition's size, summed in 64 bits so that the
   // total cannot wrap.
   return std::uint64_t{partition.bytesFree} + partition.bytesAllocated;
}

u32 tZORSysInfo::getActiveProcessors(i32*) { return kTargetProcessors; }
u32 tZORSysInfo::getPlatformPointerSizeInBytes(i32*) { return kTargetPointerSize; }
