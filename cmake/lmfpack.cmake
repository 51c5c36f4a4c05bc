# Widget and theme packages of the build, made by the native lmfpack (built
# first by scripts/lib.sh's native build), so the build's packages pass the
# same checks as any author's.
#
#   lmf_pack_widget(<target> SKIN <folder> DLL_TARGET <dll target> OUTPUT <file.LMFWidget>)
#   lmf_pack_theme(<target> THEME <file.lmfTheme> [PREVIEW <jpg>] WITH <widget package>... OUTPUT <file>)
set(LMF_LMFPACK "${CMAKE_BINARY_DIR}/../native/lmfpack" CACHE FILEPATH "The native package maker")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(LMF_LMFPACK_HOST --host x64)
else()
  set(LMF_LMFPACK_HOST --host x86)
endif()

function(lmf_pack_widget target)
  cmake_parse_arguments(PACK "" "SKIN;DLL_TARGET;OUTPUT" "" ${ARGN})
  file(GLOB_RECURSE skin_files CONFIGURE_DEPENDS ${PACK_SKIN}/*)
  add_custom_command(OUTPUT ${PACK_OUTPUT}
    COMMAND ${LMF_LMFPACK} widget ${PACK_SKIN} --dll $<TARGET_FILE:${PACK_DLL_TARGET}> ${LMF_LMFPACK_HOST}
            -o ${PACK_OUTPUT}
    DEPENDS ${PACK_DLL_TARGET} ${skin_files} ${LMF_LMFPACK} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${PACK_OUTPUT})
endfunction()

function(lmf_pack_theme target)
  cmake_parse_arguments(PACK "" "THEME;PREVIEW;OUTPUT" "WITH" ${ARGN})
  set(args theme ${PACK_THEME})
  if(PACK_PREVIEW)
    list(APPEND args --preview ${PACK_PREVIEW})
  endif()
  foreach(w ${PACK_WITH})
    list(APPEND args --with ${w})
  endforeach()
  add_custom_command(OUTPUT ${PACK_OUTPUT} COMMAND ${LMF_LMFPACK} ${args} -o ${PACK_OUTPUT}
    DEPENDS ${PACK_THEME} ${PACK_PREVIEW} ${PACK_WITH} ${LMF_LMFPACK} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${PACK_OUTPUT})
endfunction()
