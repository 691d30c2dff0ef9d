// What the channel classes share to describe their attributes: hooks, defaults and the way into register fields.
#pragma once

#include "util/tField.h"

#include <qvzor/core/tDMAChannel.h>

#include <span>

template <typename tChannel, typename tFunction>
tChannel& ownerOf(iDMAChannel& channel, tFunction tChannel::*)
{
   return static_cast<tChannel&>(channel);
}

/// A member function as a set hook. It is not called under a negative status.
template <auto kMember, typename tValue>
void onSet(iDMAChannel& channel, tValue const& value, i32* status)
{
   if (*status >= 0) (ownerOf(channel, kMember).*kMember)(value, status);
}

/// A member function as a get hook. It is not called under a negative status.
template <auto kMember, typename tValue>
tValue onGet(iDMAChannel& channel, tValue const& stored, i32* status)
{
   return *status < 0 ? stored : (ownerOf(channel, kMember).*kMember)(status);
}

struct tAttributeSetting {
   tDMAAttr id;
   tDMAAttrVal value;
};

inline void registerAll(tDMAChannel& channel, std::span<tAttributeSetting const> settings, i32* status,
                        u32 access = nDMAAccess::kAll)
{
   for (auto const& [id, value] : settings) channel._registerAttribute(id, value, status, access);
}

inline void setAll(tDMAChannel& channel, std::span<tAttributeSetting const> settings, i32* status)
{
   for (auto const& [id, value] : settings) channel._set(id, value, status);
}

/// The settings that each chip resets in its own way, as they are on the newer one.
inline constexpr tAttributeSetting kHostPortSettings[]{
   {kDMAAttrMemoryBlockTransfers, kDMAFalse}, {kDMAAttrMemoryPort, kDMAPortHost},
   {kDMAAttrMemoryCycle, kDMACyclePlain},     {kDMAAttrDeviceBlockTransfers, kDMAFalse},
   {kDMAAttrLinkBlockTransfers, kDMAFalse},   {kDMAAttrLinkPort, kDMAPortHost},
   {kDMAAttrLinkCycle, kDMACyclePlain},
};

/// What a register field holds for one value of an attribute.
struct tFieldCode {
   u32 value;
   u32 code;
};

/// Null for a value that is not listed.
constexpr tFieldCode const* findCode(std::span<tFieldCode const> codes, u32 value)
{
   for (tFieldCode const& entry : codes) {
      if (entry.value == value) return &entry;
   }
   return nullptr;
}

/// 0 for a value that is not listed.
constexpr u32 codeOf(std::span<tFieldCode const> codes, u32 value)
{
   tFieldCode const* const entry = findCode(codes, value);
   return entry ? entry->code : 0;
}

struct tFieldRule {
   tDMAAttr id;
   tField field;
   std::span<tFieldCode const> codes;
};

/// The register word that the channel's attributes make.
inline u32 encode(tDMAChannel& channel, std::span<tFieldRule const> rules)
{
   u32 word = 0;
   for (auto const& [id, field, codes] : rules) word |= field(codeOf(codes, channel._get(id, tStatus{})));
   return word;
}

/// The bits of kDMAAttrInterruptMask that ask for the chip's own interrupt.
inline constexpr u32 kChipInterruptBits = ~(nDMAInterrupt::kELC | nDMAInterrupt::kDAR);
