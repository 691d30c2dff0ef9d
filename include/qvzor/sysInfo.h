// What the machine is, and what time it is. Any task may call.
#pragma once

#include <qvzor/int128.h>
#include <qvzor/int64.h>
#include <qvzor/status.h>

inline constexpr u32 kSysInfoOSVxWorks = 8;

u32 sysInfoGetOS();
u32 sysInfoGetOSMajor();
u32 sysInfoGetOSMinor();

class tZORSysInfo {
public:
   /// Seconds since 1904-01-01 00:00:00 UTC, whatever the status. It reads the real-time clock, which moves when the
   /// time of day is set; a timer measures durations.
   static i128 getTime(i32* status = nullptr);

   /// The step of that clock in seconds, of which only the fraction is reported; -1 when it cannot be read.
   static i128 getTimeResolution(i32* status = nullptr);

   /// The bytes of the system's memory partition, free and allocated.
   static u64 getPhysicalMemorySize(i32* status = nullptr);

   /// These describe the target, whatever the status: one processor, and pointers of four bytes.
   static u32 getActiveProcessors(i32* status = nullptr);
   static u32 getPlatformPointerSizeInBytes(i32* status = nullptr);
};
