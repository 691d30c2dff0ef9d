#pragma once

#include <qvzor/core/tZANTFamilyChannel.h>

/// A channel, 0 or 1, of the older chip, whose registers are 16 bits wide.
class tZANTChannel : public tZANTFamilyChannel {
public:
   tZANTChannel(iBus* bus, u32 channel, u32 request, u32 features, u32 darPresent, i32* status);
   ~tZANTChannel() override;

   void _release(i32* status) override;

protected:
   void _setDefaults(i32* status) override;
   void _buildDMACBits() override;
   void _buildSharedSettings() override;
   void _makeScatterGatherList(tDMABlockReference block, i32* status) override;
   u32 _readDAR() override;
   void _sendDMACBits() override;

   virtual void _ZANTReserved2() {}
   virtual void _ZANTReserved3() {}
   virtual void _ZANTReserved4() {}
   virtual void _ZANTReserved5() {}
   virtual void _ZANTReserved6() {}
   virtual void _ZANTReserved7() {}
   virtual void _ZANTReserved8() {}
   virtual void _ZANTReserved9() {}

private:
   void _registerChipAttributes(i32* status);
   void _writeHalves(u32 offset, u32 value);
   bool _readsThroughBridge();
};
