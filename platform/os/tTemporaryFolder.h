#pragma once

#include <filesystem>

namespace nSim {

/// A new, empty folder of the host that is removed, with all it holds, at the end.
class tTemporaryFolder {
public:
   tTemporaryFolder();
   tTemporaryFolder(tTemporaryFolder const&) = delete;
   ~tTemporaryFolder();

   std::filesystem::path const& path() const { return _path; }

private:
   std::filesystem::path _path;
};

} // namespace nSim
