# The language packs Zentrova_en.qm and Zentrova_zh_TW.qm, built next to the
# program from the catalogs in app/translations/ (kept up to date with
# app/translations/update_catalogs.py). The program chooses one at start from
# "CharSet" in Zentrova.ini and the locale; the built-in texts are
# simplified Chinese.
find_package(Qt6 COMPONENTS LinguistTools)
if(TARGET Qt6::lrelease)
  set(ZENTROVA_QM_FILES)
  foreach(language en zh_TW)
    set(ts_file ${CMAKE_CURRENT_SOURCE_DIR}/translations/Zentrova_${language}.ts)
    set(qm_file ${CMAKE_CURRENT_BINARY_DIR}/Zentrova_${language}.qm)
    add_custom_command(OUTPUT ${qm_file}
                       COMMAND Qt6::lrelease -silent ${ts_file} -qm ${qm_file}
                       DEPENDS ${ts_file}
                       COMMENT "Building the language pack Zentrova_${language}.qm"
                       VERBATIM)
    list(APPEND ZENTROVA_QM_FILES ${qm_file})
  endforeach()
  add_custom_target(zentrova_translations ALL DEPENDS ${ZENTROVA_QM_FILES})
  # The program and the Qt tests (which link zentrova_ui and run from this
  # folder) find the packs next to them.
  add_dependencies(zentrova_ui zentrova_translations)
  if(TARGET zentrova)
    add_dependencies(zentrova zentrova_translations)
  endif()
else()
  message(WARNING "Qt6 LinguistTools not found: the language packs are not built "
                  "(install qt6-l10n-tools and qt6-tools-dev)")
endif()
