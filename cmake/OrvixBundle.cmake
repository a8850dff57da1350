# Effects are data: a plug-in bundle is the generic framework plus one embedded XML definition.
#
#   orvix_embed_effect(<target> XML <file> EFFECT_ID <id>)
#       A static library providing the embedded definition text, the effect id and the
#       effect's XML path (see src/plugin/EmbeddedEffect.h). Unit tests link it directly.
#
#   orvix_add_effect_bundle(<target> XML <file> [EFFECT_ID <id>] [OUTPUT_DIR <dir>]
#                           [FACTORY_PRESETS <dir>])
#       Builds <dir>/<id>.ofx.bundle/Contents/<arch>/<id>.ofx from the framework and the XML.
#       EFFECT_ID defaults to the XML file's stem; OUTPUT_DIR to ${CMAKE_BINARY_DIR}/bundles.
#       The effect's factory presets, the *.xml files of FACTORY_PRESETS (default: the folder
#       <stem>.presets beside the XML file, when there is one), are installed in the bundle's
#       Contents/Resources/presets, which every bundle carries.
#       Sets the target property ORVIX_BUNDLE_BINARY to the path of the .ofx file.

#   orvix_link_module_entry(<target>)
#       On Windows, makes the plug-in's own DllMain the entry point of a module (a bundle).
#
#   orvix_link_runtime_statically(<target>)
#       With ORVIX_STATIC_RUNTIME, links libstdc++ and libgcc into a shared library or module and
#       keeps every symbol of the static archives it pulls in (those two, zlib) out of its exports:
#       the host's own C++ runtime, if any, must never bind to ours or ours to it.

set(ORVIX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedEffect.cmake)
set(ORVIX_BUNDLE_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/bundle_exports.map)

if(WIN32)
  set(ORVIX_BUNDLE_ARCH Win64)
elseif(APPLE)
  set(ORVIX_BUNDLE_ARCH MacOS)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
  set(ORVIX_BUNDLE_ARCH Linux-aarch64)
else()
  set(ORVIX_BUNDLE_ARCH Linux-x86-64)
endif()

function(orvix_link_runtime_statically target)
  if(ORVIX_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a:libz.a")
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "MODULE_LIBRARY")
      # A plug-in can be unloaded: what the runtime took at load is handed back then.
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/plugin/StaticRuntimeRelease.cpp)
    endif()
  endif()
endfunction()

function(orvix_link_module_entry target)
  if(WIN32)
    # The entry point notes whether the process is ending, which the log and the caches read as
    # the module's static objects are torn down. Taken from a static library, it would compete with
    # the C runtime's default DllMain, and the linker's search order would pick the winner: as one
    # of the module's own objects it is always the one linked.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/os/windows/ModuleEntryWindows.cpp)
  endif()
endfunction()

function(orvix_embed_effect target)
  cmake_parse_arguments(ARG "" "XML;EFFECT_ID" "" ${ARGN})
  get_filename_component(xml "${ARG_XML}" ABSOLUTE)
  if(NOT ARG_EFFECT_ID)
    get_filename_component(ARG_EFFECT_ID "${xml}" NAME_WE)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${xml} -DOUTPUT=${out} -DEFFECT_ID=${ARG_EFFECT_ID}
            -P ${ORVIX_EMBED_SCRIPT}
    DEPENDS ${xml} ${ORVIX_EMBED_SCRIPT}
    COMMENT "Embedding effect definition ${ARG_EFFECT_ID}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

function(orvix_add_effect_bundle target)
  cmake_parse_arguments(ARG "" "XML;EFFECT_ID;OUTPUT_DIR;FACTORY_PRESETS" "" ${ARGN})
  get_filename_component(xml "${ARG_XML}" ABSOLUTE)
  if(NOT ARG_EFFECT_ID)
    get_filename_component(ARG_EFFECT_ID "${xml}" NAME_WE)
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bundles)
  endif()
  set(bin_dir ${ARG_OUTPUT_DIR}/${ARG_EFFECT_ID}.ofx.bundle/Contents/${ORVIX_BUNDLE_ARCH})

  # Factory presets: the folder is rebuilt whole, so a preset removed from the sources leaves
  # the bundle too.
  if(NOT ARG_FACTORY_PRESETS)
    get_filename_component(xml_dir "${xml}" DIRECTORY)
    get_filename_component(xml_stem "${xml}" NAME_WE)
    set(ARG_FACTORY_PRESETS ${xml_dir}/${xml_stem}.presets)
  endif()
  file(GLOB preset_files CONFIGURE_DEPENDS ${ARG_FACTORY_PRESETS}/*.xml)
  set(presets_dir ${ARG_OUTPUT_DIR}/${ARG_EFFECT_ID}.ofx.bundle/Contents/Resources/presets)
  set(presets_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_factory_presets.stamp)
  set(copy_presets)
  if(preset_files)
    set(copy_presets COMMAND ${CMAKE_COMMAND} -E copy ${preset_files} ${presets_dir})
  endif()
  add_custom_command(
    OUTPUT ${presets_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${presets_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${presets_dir}
    ${copy_presets}
    COMMAND ${CMAKE_COMMAND} -E touch ${presets_stamp}
    DEPENDS ${preset_files}
    COMMENT "Factory presets of ${ARG_EFFECT_ID}"
    VERBATIM)
  add_custom_target(${target}_factory_presets DEPENDS ${presets_stamp})

  orvix_embed_effect(${target}_definition XML ${xml} EFFECT_ID ${ARG_EFFECT_ID})
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/src/plugin/BundleAnchor.cpp)
  add_dependencies(${target} ${target}_factory_presets)
  # The support library holds the exported entry points. Nothing in the module calls them, so
  # the linker is told to keep them; the framework libraries link the support library plainly
  # (a whole-archive copy beside theirs would define every symbol twice).
  target_link_libraries(${target} PRIVATE orvix_ofx_support orvix_framework ${target}_definition)
  orvix_link_runtime_statically(${target})
  orvix_link_module_entry(${target})
  foreach(entry OfxGetNumberOfPlugins OfxGetPlugin OfxSetHost)
    if(MSVC)
      target_link_options(${target} PRIVATE "/INCLUDE:${entry}")
    elseif(APPLE)
      target_link_options(${target} PRIVATE "LINKER:-u,_${entry}")
    else()
      target_link_options(${target} PRIVATE "LINKER:--undefined=${entry}")
    endif()
  endforeach()
  # In the CPU flavour the CUDA stand-in is linked into the module, hidden, unless the bundle is
  # one of the tests' (ORVIX_BUNDLES_SHARE_TEST_STANDIN, set by tests/): those share the test-only
  # stand-in library with the test program that loads them, and carry a copy of it beside the
  # plug-in binary.
  if(ORVIX_BUNDLES_SHARE_TEST_STANDIN AND TARGET orvix_cuda_testing)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvix_cuda_testing> ${bin_dir}/
      VERBATIM)
  else()
    set_target_properties(${target} PROPERTIES ORVIX_OWN_CUDA_STANDIN ON)
    # A stand-in library an earlier build copied here (before the stand-in moved inside, or the
    # test-only one) must not travel with the bundle.
    set(stale ${bin_dir}/liborvix_cuda.so ${bin_dir}/orvix_cuda.dll)
    if(TARGET orvix_cuda_testing)
      list(APPEND stale ${bin_dir}/$<TARGET_FILE_NAME:orvix_cuda_testing>)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CMAKE_COMMAND} -E rm -f ${stale} VERBATIM)
  endif()
  if(NOT WIN32)
    # The run path is the bundle's own folder and nothing else, in the build tree too: a bundle
    # missing a library must fail to load rather than pick one up from a build folder.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".ofx" OUTPUT_NAME ${ARG_EFFECT_ID}
    LIBRARY_OUTPUT_DIRECTORY ${bin_dir}
    ORVIX_BUNDLE_BINARY ${bin_dir}/${ARG_EFFECT_ID}.ofx)
  # On Windows only what is marked dllexport leaves the DLL, which the entry points already are.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT WIN32)
    target_link_options(${target} PRIVATE -Wl,--no-undefined
                        "-Wl,--version-script=${ORVIX_BUNDLE_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORVIX_BUNDLE_EXPORTS})
  endif()
endfunction()
