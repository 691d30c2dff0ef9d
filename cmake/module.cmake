# How kernel modules are built: qvzors.out itself and the drivers written against it.

set(QVZOR_SYMBOL_MAP ${CMAKE_CURRENT_LIST_DIR}/module.map)

add_library(kernelCode INTERFACE)
target_include_directories(kernelCode INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(kernelCode INTERFACE
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-semantic-interposition
  -fcheck-new        # operator new answers null when memory runs out
  -fno-lifetime-dse  # some operator news write fields, and shells replace objects in place
  -fno-gnu-unique    # or an unloaded module would stay in memory
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}=.)
if(NOT CMAKE_CROSSCOMPILING)
  target_compile_options(kernelCode INTERFACE
    -fno-omit-frame-pointer
    -fno-plt)        # calls reach the platform directly, as they do once the kernel's loader has bound them
endif()
if(QVZOR_CHECKED)
  # The stand-in takes this callback as a point at which a seed may preempt the task.
  target_compile_options(kernelCode INTERFACE -fsanitize-coverage=trace-pc)
  target_link_libraries(kernelCode INTERFACE platform)
endif()

function(add_kernel_module name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX .out LINK_DEPENDS ${QVZOR_SYMBOL_MAP})
  target_link_libraries(${name} PRIVATE kernelCode)
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic,-z,defs,--version-script=${QVZOR_SYMBOL_MAP})
endfunction()

# A driver sees only include/. It has no search path, so it loads only once qvzors.out has been loaded.
function(add_driver name)
  add_kernel_module(${name} ${ARGN})
  # Whole, or a sanitizer's library, which comes first, would supply operator new instead.
  target_link_libraries(${name} PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,driverSupport>)
  set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON)
endfunction()
