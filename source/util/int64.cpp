#include <qvzor/int64.h>

namespace {

template <typename T>
void divideInPlace(T& x, T& y)
{
   auto const dividend = x.value();
   auto const divisor = y.value();
   x = dividend / divisor;
   y = dividend % divisor;
}

} // namespace

void u64::_divide(u64& x, u64& y) const { divideInPlace(x, y); }

void i64::_divide(i64& x, i64& y) const
{
   if (y != -1) return divideInPlace(x, y);

   // The one quotient that can overflow wraps, as products do, where the processor's division might trap.
   x *= -1;
   y = 0;
}

void u64_addU64(u64* a, u64 const* b) { *a += *b; }
void u64_addU32(u64* a, u32 b) { *a += b; }
void u64_subtractU64(u64* a, u64 const* b) { *a -= *b; }
void u64_subtractU32(u64* a, u32 b) { *a -= b; }
void u64_multiplyU64(u64* a, u64 const* b) { *a *= *b; }
void u64_multiplyU32(u64* a, u32 b) { *a *= b; }
void u64_divideU64(u64* a, u64 const* b) { *a = *a / *b; }
void u64_divideU32(u64* a, u32 b) { *a = *a / b; }
void u64_modulusU64(u64* a, u64 const* b) { *a = *a % *b; }
void u64_modulusU32(u64* a, u32 b) { *a = *a % b; }
void u64_xorU64(u64* a, u64 const* b) { *a = *a ^ *b; }
void u64_xorU32(u64* a, u32 b) { *a = *a ^ b; }
void u64_andU64(u64* a, u64 const* b) { *a = *a & *b; }
void u64_andU32(u64* a, u32 b) { *a = *a & b; }
void u64_orU64(u64* a, u64 const* b) { *a = *a | *b; }
void u64_orU32(u64* a, u32 b) { *a = *a | b; }
void u64_shiftLeftU32(u64* a, u32 b) { *a = *a << b; }
void u64_shiftRightU32(u64* a, u32 b) { *a = *a >> b; }
void u64_increment(u64* a) { *a += 1; }
void u64_decrement(u64* a) { *a -= 1; }
void u64_invert(u64* a) { *a = ~*a; }

int u64_equalsU64(u64 const* a, u64 const* b) { return *a == *b; }
int u64_equalsU32(u64 const* a, u32 b) { return *a == b; }
int u64_notEqualsU64(u64 const* a, u64 const* b) { return *a != *b; }
int u64_notEqualsU32(u64 const* a, u32 b) { return *a != b; }
int u64_lessThanU64(u64 const* a, u64 const* b) { return *a < *b; }
int u64_lessThanU32(u64 const* a, u32 b) { return *a < b; }
int u64_greaterThanU64(u64 const* a, u64 const* b) { return *a > *b; }
int u64_greaterThanU32(u64 const* a, u32 b) { return *a > b; }
int u64_lessThanEqualsU64(u64 const* a, u64 const* b) { return *a <= *b; }
int u64_lessThanEqualsU32(u64 const* a, u32 b) { return *a <= b; }
int u64_greaterThanEqualsU64(u64 const* a, u64 const* b) { return *a >= *b; }
int u64_greaterThanEqualsU32(u64 const* a, u32 b) { return *a >= b; }
