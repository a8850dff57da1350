# Effects are data: a plug-in bundle is the generic framework plus one embedded XML definition.
#
#   orvix_embed_effect(<target> XML <file> EFFECT_ID <id>)
#       A static library providing the embedded definition text, the effect id and the
#       effect's XML path (see src/plugin/EmbeddedEffect.h). Unit tests link it directly.
#
#   orvix_add_effect_bundle(<target> XML <file> [EFFECT_ID <id>] [OUTPUT_DIR <dir>])
#       Builds <dir>/<id>.ofx.bundle/Contents/<arch>/<id>.ofx from the framework and the XML.
#       EFFECT_ID defaults to the XML file's stem; OUTPUT_DIR to ${CMAKE_BINARY_DIR}/bundles.
#       Sets the target property ORVIX_BUNDLE_BINARY to the path of the .ofx file.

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
  cmake_parse_arguments(ARG "" "XML;EFFECT_ID;OUTPUT_DIR" "" ${ARGN})
  get_filename_component(xml "${ARG_XML}" ABSOLUTE)
  if(NOT ARG_EFFECT_ID)
    get_filename_component(ARG_EFFECT_ID "${xml}" NAME_WE)
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bundles)
  endif()
  set(bin_dir ${ARG_OUTPUT_DIR}/${ARG_EFFECT_ID}.ofx.bundle/Contents/${ORVIX_BUNDLE_ARCH})

  orvix_embed_effect(${target}_definition XML ${xml} EFFECT_ID ${ARG_EFFECT_ID})
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/src/plugin/BundleAnchor.cpp)
  # The support library holds the exported entry points. Nothing in the module calls them, so
  # the linker is told to keep them; the framework libraries link the support library plainly
  # (a whole-archive copy beside theirs would define every symbol twice).
  target_link_libraries(${target} PRIVATE orvix_ofx_support orvix_framework ${target}_definition)
  foreach(entry OfxGetNumberOfPlugins OfxGetPlugin OfxSetHost)
    if(MSVC)
      target_link_options(${target} PRIVATE "/INCLUDE:${entry}")
    elseif(APPLE)
      target_link_options(${target} PRIVATE "LINKER:-u,_${entry}")
    else()
      target_link_options(${target} PRIVATE "LINKER:--undefined=${entry}")
    endif()
  endforeach()
  # In the CPU flavour the CUDA stand-in is a shared library: it travels inside the bundle, next
  # to the plug-in binary, so the bundle can be copied into any host's plug-in folder.
  get_target_property(cuda_kind orvix_cuda TYPE)
  if(cuda_kind STREQUAL "SHARED_LIBRARY")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvix_cuda> ${bin_dir}/
      VERBATIM)
    if(NOT WIN32)
      set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
    endif()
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
