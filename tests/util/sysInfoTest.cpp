#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/sysInfo.h>

#include <vx/memory.h>

using namespace std::chrono_literals;

namespace {

using SysInfo = tModuleTest;

TEST_F(SysInfo, TimeCountsFrom1904)
{
   nSim::holdClock(true);
   nSim::setTimeOfDay(1'000'000'000'500ms);
   i32 failed = -1;
   EXPECT_EQ(tZORSysInfo::getTime(&failed), i128::fromParts(3'082'844'800, 0x7FFF'FFFF'EADA'8D00));

   nSim::setTimeOfDay(0xFFFF'FFFFs);
   EXPECT_EQ(tZORSysInfo::getTime().integerPart(), 6'377'812'095u);
}

TEST_F(SysInfo, TheResolutionIsTheExactQuotient)
{
   reboot({.tick = 16'666'667ns});
   EXPECT_EQ(tZORSysInfo::getTimeResolution(), i128::fromParts(0, 0x0444'4445'B2C5'4247));

   nSim::failCall(nSim::kClockResolution);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(tZORSysInfo::getTimeResolution(status), i128{-1})), kStatusOSError);
}

TEST_F(SysInfo, DescribesTheMachine)
{
   EXPECT_EQ(std::tuple(sysInfoGetOS(), sysInfoGetOSMajor(), sysInfoGetOSMinor()), std::tuple(8u, 5u, 5u));

   nVx::tPartitionInfo partition{};
   nVx::memPartInfoGet(nVx::memSysPartId, &partition);
   EXPECT_EQ(tZORSysInfo::getPhysicalMemorySize().value(),
             std::uint64_t{partition.bytesFree} + partition.bytesAllocated);

   nSim::failCall(nSim::kPartitionInfo);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(tZORSysInfo::getPhysicalMemorySize(status).value(), 0u)), kStatusOSError);
}

} // namespace
