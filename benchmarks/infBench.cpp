#include "support/tMachine.h"
#include "tFigure.h"

#include "inf/infLoading.h"

#include <qvzor/status.h>

#include <sstream>

namespace {

/// Every device has a string, an install section and an AddReg section of its own, and they come in no order.
std::string infFileOf(int devices)
{
   std::ostringstream models, sections, strings;
   for (int i = 0; i < devices; ++i) {
      int const id = 10000 + i * 7919 % devices;
      models << "%Device" << id << "%=Install" << id << ",PCI\\VEN_1234&DEV_" << std::hex << id << std::dec << "\r\n";
      sections << "[Install" << id << "]\r\nAddReg=Values" << id << "\r\n"
               << "[Values" << id << "]\r\nHKR,,ELC,0x10001,01,00,00,00\r\n";
      strings << "Device" << id << "=\"Board " << id << "\"\r\n";
   }
   return "[Manufacturer]\r\nMaker=Models\r\n[Models]\r\n" + models.str() + sections.str() + "[Strings]\r\n" +
          strings.str();
}

/// One device, whose AddReg section sets that many values, each once.
std::string infFileWithValues(int values)
{
   std::ostringstream lines;
   for (int i = 0; i < values; ++i) lines << "HKR,,Value" << i << ",0x10001,01,00,00,00\r\n";
   return "[Manufacturer]\r\nMaker=Models\r\n[Models]\r\n%Device%=Install,PCI\\VEN_1234&DEV_5678\r\n"
          "[Install]\r\nAddReg=Values\r\n[Values]\r\n" +
          lines.str() + "[Strings]\r\nDevice=\"Board\"\r\n";
}

/// Each load replaces the record of the one before. The cost is that of one of the file's items.
template <std::string kFileOf(int), int kItems>
void loadInfFile(benchmark::State& state)
{
   tMachine machine;
   machine.writeFile("boards.inf", kFileOf(kItems));
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   i32 status = kStatusSuccess;
   for (auto _ : state) _loadInfFile("/c/boards.inf", &status);
   if (status != kStatusSuccess) state.SkipWithError("the file did not load");
   countPerItem(state, kItems);
}

tFigure const sScale{"inf.scale", 3, loadInfFile<infFileOf, 5000>, loadInfFile<infFileOf, 100>};
tFigure const sValues{"inf.values", 2, loadInfFile<infFileWithValues, 20000>, loadInfFile<infFileWithValues, 1000>};

} // namespace
