// The plain-function forms of the message queues.
#include "util/isUsable.h"

#include <qvzor/msgQ.h>

iMsgQRead* tMsgQReadFactory_create(u32 bufferSize, u32 tag, u32 spare, u32 reserved1, u32 reserved2, i32* status)
{
   return tMsgQReadFactory::create(
      {.bufferSize = bufferSize, .tag = tag, .reserved1 = reserved1, .reserved2 = reserved2, .spare = spare}, status);
}

void tMsgQReadFactory_destroy(iMsgQRead* reader, i32* status) { tMsgQReadFactory::destroy(reader, status); }

u32 iMsgQRead_read(iMsgQRead* reader, void* buffer, u32 bufferSize, u32 timeoutMs, tMsgQStatusSetting setting,
                   u32* bytesRead, i32* status)
{
   if (bytesRead) *bytesRead = 0;
   return isUsable(reader, status) ? reader->read(buffer, bufferSize, timeoutMs, setting, bytesRead, status) : 0;
}

tMsgQBoundaryHandle iMsgQRead_getBoundaryHandle(iMsgQRead* reader, i32* status)
{
   return isUsable(reader, status) ? reader->getBoundaryHandle(status) : tMsgQBoundaryHandle{};
}

void iMsgQRead_getSpaceInfo(iMsgQRead const* reader, u32* usedBytes, u32* freeBytes, u32* usedPercent, u32* freePercent)
{
   if (reader) reader->getSpaceInfo(usedBytes, freeBytes, usedPercent, freePercent);
}

iMsgQWrite* tMsgQWriteFactory_create(tMsgQBoundaryHandle const* handle, tMsgQWriterKind kind, u32 spare, i32* status)
{
   if (!isUsable(handle, status)) return nullptr;
   return tMsgQWriteFactory::create({.handle = *handle, .spare = spare, .kind = kind}, status);
}

void tMsgQWriteFactory_destroy(iMsgQWrite* writer, i32* status) { tMsgQWriteFactory::destroy(writer, status); }

u32 iMsgQWrite_write(iMsgQWrite* writer, void const* data, u32 size, u32 timeoutMs, tMsgQStatusSetting setting,
                     u32* bytesWritten, i32* status)
{
   if (bytesWritten) *bytesWritten = 0;
   return isUsable(writer, status) ? writer->write(data, size, timeoutMs, setting, bytesWritten, status) : 0;
}

void iMsgQWrite_setEof(iMsgQWrite* writer)
{
   if (writer) writer->setEof();
}

void iMsgQWrite_getSpaceInfo(iMsgQWrite const* writer, u32* usedBytes, u32* freeBytes, u32* usedPercent,
                             u32* freePercent)
{
   if (writer) writer->getSpaceInfo(usedBytes, freeBytes, usedPercent, freePercent);
}

void printQRead(iMsgQRead const*) {}
void printQWrite(iMsgQWrite const*) {}
