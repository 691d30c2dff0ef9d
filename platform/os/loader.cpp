// The module loader, on top of the host's.
//
// The host's loader would share one instance between two loads of a file, and cannot have its constructors and
// destructors block or unload other modules. So it gets a private copy of the file in which both lists are empty, and
// they are run from here.
#include "os/kernel.h"

#include <vx/loader.h>

#include <algorithm>
#include <cstring>
#include <list>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nSim;

namespace {

/// A list of functions, by its place in the module's image.
struct tFunctionList {
   using tFunction = void (*)();

   std::uintptr_t offset = 0;
   std::size_t bytes = 0;

   std::span<tFunction const> in(void* handle) const
   {
      link_map* image = nullptr;
      dlinfo(handle, RTLD_DI_LINKMAP, &image);
      return {reinterpret_cast<tFunction const*>(image->l_addr + offset), bytes / sizeof(tFunction)};
   }
};

} // namespace

struct nVx::tModule {
   int copy = -1;
   void* handle = nullptr;
   tFunctionList constructors;
   tFunctionList destructors;

   std::string path() const { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(copy); }
};

struct nVx::tSymbolTable {
   std::list<tModule> modules; ///< Newest first.
};

namespace {

using tImage = std::vector<std::byte>;

tImage readWhole(int descriptor)
{
   struct stat file;
   if (fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode)) return {};
   tImage image(file.st_size);
   return pread(descriptor, image.data(), image.size(), 0) == file.st_size ? image : tImage{};
}

/// Empty unless the records lie whole and aligned within the image.
template <typename T>
std::span<T> recordsAt(tImage& image, std::size_t offset, std::size_t count)
{
   if (offset > image.size() || count > (image.size() - offset) / sizeof(T) || offset % alignof(T) != 0) return {};
   return {reinterpret_cast<T*>(image.data() + offset), count};
}

/// Empty for a file that is no module, or only the start of one.
std::span<ElfW(Dyn)> dynamicSectionOf(tImage& image)
{
   auto const header = recordsAt<ElfW(Ehdr)>(image, 0, 1);
   if (header.empty() || std::memcmp(header[0].e_ident, ELFMAG, SELFMAG) != 0) return {};

   std::span<ElfW(Dyn)> section;
   for (auto const& segment : recordsAt<ElfW(Phdr)>(image, header[0].e_phoff, header[0].e_phnum)) {
      if (recordsAt<std::byte>(image, segment.p_offset, segment.p_filesz).size() != segment.p_filesz) return {};
      if (segment.p_type == PT_DYNAMIC) {
         section = recordsAt<ElfW(Dyn)>(image, segment.p_offset, segment.p_filesz / sizeof(ElfW(Dyn)));
      }
   }
   return section;
}

bool takeOverFunctionLists(tImage& image, nVx::tModule& module)
{
   auto const section = dynamicSectionOf(image);
   for (auto& entry : section) {
      switch (entry.d_tag) {
      case DT_INIT_ARRAY: module.constructors.offset = entry.d_un.d_ptr; break;
      case DT_FINI_ARRAY: module.destructors.offset = entry.d_un.d_ptr; break;
      case DT_INIT_ARRAYSZ: module.constructors.bytes = std::exchange(entry.d_un.d_val, 0); break;
      case DT_FINI_ARRAYSZ: module.destructors.bytes = std::exchange(entry.d_un.d_val, 0); break;
      }
   }
   return !section.empty();
}

std::string sLoaderError;

std::optional<nVx::tModule> mapCopyOf(int descriptor, int options)
{
   nVx::tModule module;
   tImage image = readWhole(descriptor);
   sLoaderError = "not a module for this processor";
   if (!takeOverFunctionLists(image, module)) return std::nullopt;

   module.copy = memfd_create("module", 0);
   if (write(module.copy, image.data(), image.size()) == std::ssize(image)) {
      int const scope = options & nVx::kLoadGlobalSymbols ? RTLD_GLOBAL : RTLD_LOCAL;
      module.handle = dlopen(module.path().c_str(), RTLD_NOW | scope);
      if (module.handle) return module;

      sLoaderError = dlerror();
      if (sLoaderError.starts_with(module.path() + ": ")) sLoaderError.erase(0, module.path().size() + 2);
   }
   close(module.copy);
   return std::nullopt;
}

void unmap(nVx::tModule const& module)
{
   dlclose(module.handle);

   // The host keeps a copy that another module is bound to. Its name must then stay taken, or a later load would get
   // it.
   if (void* const kept = dlopen(module.path().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(kept);
   } else {
      close(module.copy);
   }
}

void* findSymbol(nVx::tSymbolTable const& table, char const* name)
{
   for (auto const& module : table.modules) {
      if (void* const address = dlsym(module.handle, name)) return address;
   }
   return dlsym(RTLD_DEFAULT, name);
}

nVx::tSymbolType typeOfSymbolAt(void* address)
{
   Dl_info place;
   void* record = nullptr;
   bool const isData = dladdr1(address, &place, &record, RTLD_DL_SYMENT) && record &&
                       ELF32_ST_TYPE(static_cast<ElfW(Sym) const*>(record)->st_info) == STT_OBJECT;
   return isData ? nVx::kSymbolData : nVx::kSymbolCode;
}

} // namespace

namespace nVx {

tSymbolTable* const sysSymTbl = new tSymbolTable;

tModuleId loadModule(int descriptor, int options)
{
   if (fails(kModuleLoad) || refusedInInterrupt("loadModule")) return nullptr;
   auto const mapped = mapCopyOf(descriptor, options);
   if (!mapped) return nullptr;

   tModule& module = sysSymTbl->modules.emplace_front(*mapped);
   for (auto const constructor : module.constructors.in(module.handle)) constructor();
   return &module;
}

int unldByModuleId(tModuleId module, int)
{
   if (fails(kModuleUnload) || refusedInInterrupt("unldByModuleId")) return kError;
   auto& modules = sysSymTbl->modules;
   auto const place = std::ranges::find_if(modules, [&](tModule const& other) { return &other == module; });
   if (place == modules.end()) return failWith(kErrnoInvalidObject);

   auto const destructors = module->destructors.in(module->handle);
   std::for_each(destructors.rbegin(), destructors.rend(), [](auto destructor) { destructor(); });
   unmap(*module);
   modules.erase(place);
   return kOk;
}

int symFindByNameAndType(tSymbolTable* table, char const* name, void** value, tSymbolType* type, tSymbolType wanted,
                         tSymbolType mask)
{
   switchPoint();
   void* const address = name ? findSymbol(*table, name) : nullptr;
   if (!address) return kError;
   tSymbolType const found = typeOfSymbolAt(address);
   if ((found ^ wanted) & mask) return kError;

   *value = address;
   *type = found;
   return kOk;
}

} // namespace nVx

std::string nSim::loaderError() { return sLoaderError; }

void nSim::listModules(tLines& lines) { lines.insert(lines.end(), nVx::sysSymTbl->modules.size(), "a loaded module"); }
