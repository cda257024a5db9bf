# The layers as the build knows them, for the checks: included at the end of
# src/CMakeLists.txt, once every layer's folder is added.
#
# - layers.cmake in the build folder: each layer (a folder that
#   src/CMakeLists.txt adds), its targets, and each target's links and
#   include folders as CMake evaluates them when it generates the build.
#   cmake/check-layers.cmake reads it (the test `layers`, `make lint`).
# - layer_headers: every header of src/ compiled alone, in a file of its
#   own, against its own layer's library; so each header holds all that it
#   needs, and finds only the headers of its layer and of the layers that its
#   library links. The headers are globbed: a new one is compiled too.

function(CheatlinesLayers)
  get_property(Folders DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(Graph "set(Source [==[${PROJECT_SOURCE_DIR}]==])\nset(Binary [==[${CMAKE_BINARY_DIR}]==])\n")
  set(Layers)
  set(Checks)
  foreach(Folder IN LISTS Folders)
    get_filename_component(Layer ${Folder} NAME)
    list(APPEND Layers ${Layer})
    get_property(Targets DIRECTORY ${Folder} PROPERTY BUILDSYSTEM_TARGETS)
    string(APPEND Graph "set(Targets_${Layer} ${Targets})\n")
    set(Library)
    foreach(Target IN LISTS Targets)
      get_target_property(Type ${Target} TYPE)
      # An interface library has only the interface's properties (CMake 3.18).
      set(Prefix)
      if(Type STREQUAL INTERFACE_LIBRARY)
        set(Prefix INTERFACE_)
      endif()
      if(NOT Library AND Type MATCHES "LIBRARY$")
        set(Library ${Target})
      endif()
      string(APPEND Graph
             "set(Links_${Target} [==[$<TARGET_PROPERTY:${Target},${Prefix}LINK_LIBRARIES>]==])\n"
             "set(Includes_${Target} [==[$<TARGET_PROPERTY:${Target},${Prefix}INCLUDE_DIRECTORIES>]==])\n")
    endforeach()
    if(NOT Library)
      message(FATAL_ERROR "src/${Layer}/ makes no library: each layer's folder makes one")
    endif()
    CheatlinesLayerHeaders(${Layer} ${Folder} ${Library})
    list(APPEND Checks layer_headers_${Layer})
  endforeach()
  string(APPEND Graph "set(Layers ${Layers})\n")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers.cmake CONTENT "${Graph}")
  add_custom_target(layer_headers DEPENDS ${Checks})
endfunction()

# The headers of one layer, each in a file of its own that includes it alone,
# built against the layer's Library. A test build builds them with
# everything else, so a header that stops holding on its own fails the
# build there; `make lint` builds them by their target.
function(CheatlinesLayerHeaders Layer Folder Library)
  file(GLOB_RECURSE Headers CONFIGURE_DEPENDS RELATIVE ${Folder} ${Folder}/*.h)
  # A kernel's header builds only for its CPU: each is compiled in the builds
  # that have its kernel (the cross builds for the others).
  set(Kernels portable)
  string(TOLOWER "${CHEATLINES_SCAN_KERNEL}" Kernel)
  list(APPEND Kernels ${Kernel})
  if(Kernel STREQUAL "sse2")
    list(APPEND Kernels avx2)
  endif()
  set(Sources)
  foreach(Header IN LISTS Headers)
    if(Header MATCHES "^scan/(sse2|avx2|neon|portable)\\.h$" AND NOT CMAKE_MATCH_1 IN_LIST Kernels)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER ${Header} Name)
    set(Source ${CMAKE_CURRENT_BINARY_DIR}/layer-headers/${Layer}/${Name}.cpp)
    file(GENERATE OUTPUT ${Source} CONTENT "#include \"${Header}\"\n")
    list(APPEND Sources ${Source})
    # The AVX2 kernel is built for AVX2 alone (src/dispatch/kernels_avx2.cpp).
    if(Header STREQUAL "scan/avx2.h")
      set_source_files_properties(${Source} PROPERTIES COMPILE_OPTIONS -mavx2)
    endif()
  endforeach()
  add_library(layer_headers_${Layer} OBJECT ${Sources})
  target_link_libraries(layer_headers_${Layer} PRIVATE ${Library})
  if(NOT BUILD_TESTING)
    set_target_properties(layer_headers_${Layer} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

CheatlinesLayers()
