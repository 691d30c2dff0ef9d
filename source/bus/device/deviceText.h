// Pieces of text that a device's description and its signature share.
#pragma once

#include <qvzor/device.h>
#include <qvzor/text.h>

/// Appends a short run of numbers. Formats use plain "%u" and "%x" on every build.
void appendFormatted(tSSString& text, char const* format, std::convertible_to<u32> auto... numbers)
{
   char piece[80];
   zorSNPrintf(piece, sizeof piece, format, unsigned(numbers)...);
   text += piece;
}

/// Appends the bytes of a byte vector as "29-10-00" and a line feed; nothing for an empty one.
void _appendSlotPathSignature(iDevice& device, tDevAttributeVectorChar index, tSSString& text, i32* status);

/// Appends product, subsystem product and slot path, as "5678:0001:29-10-00".
void _appendProductSlotPathSignature(iDevice& device, tSSString& text, i32* status);

/// "10.0.0.1", most significant byte first.
tSSString _formatIPv4Address(u32 address);
