// Runs a fuzz target on given files, or on all the files of given folders, without a fuzzer.
#include "fuzzTarget.h"

#include <fstream>
#include <iterator>
#include <set>

int main(int count, char** arguments)
{
   std::set<std::filesystem::path> inputs;
   for (std::filesystem::path const path : std::span{arguments + 1, arguments + count}) {
      if (is_directory(path))
         inputs.insert(std::filesystem::directory_iterator{path}, {});
      else
         inputs.insert(path);
   }
   require(!inputs.empty(), "there is nothing to replay");

   for (auto const& path : inputs) {
      std::fprintf(stderr, "%s\n", path.c_str());
      std::ifstream file{path, std::ios::binary};
      require(file.is_open(), "the file cannot be read");
      std::vector<std::uint8_t> const bytes{std::istreambuf_iterator<char>{file}, {}};
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
   }
}
