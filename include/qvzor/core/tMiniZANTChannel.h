#pragma once

#include <qvzor/core/tZANTFamilyChannel.h>

/// A channel of the newer chip, whose registers are 32 bits wide.
class tMiniZANTChannel : public tZANTFamilyChannel {
public:
   tMiniZANTChannel(iBus* bus, u32 channel, u32 request, u32 features, u32 darPresent, i32* status);
   ~tMiniZANTChannel() override;

   void _release(i32* status) override;

protected:
   void _setDefaults(i32* status) override;
   void _buildDMACBits() override;
   void _sendDMACBits() override;

   virtual void _miniZANTReserved1() {}
   virtual void _miniZANTReserved2() {}
   virtual void _miniZANTReserved3() {}
   virtual void _miniZANTReserved4() {}
   virtual void _miniZANTReserved5() {}
   virtual void _miniZANTReserved6() {}
   virtual void _miniZANTReserved7() {}
   virtual void _miniZANTReserved8() {}
   virtual void _miniZANTReserved9() {}

private:
   void _registerChipAttributes(i32* status);
   void _prepareChip();
   void _setReadCommand(tDMAAttrVal command, i32* status);
   void _setLinkBurst(tDMAAttrVal burst, i32* status);
};
