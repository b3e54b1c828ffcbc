# The demo game folder <build>/app/demo/, written at build time by a host
# tool from pictures it draws itself: the DOS game's MKF archives (command
# 2550), pictures in the standard formats with a ZIP package and a game
# sprite (commands 15055 and 15053), a bitmap font (3514), G00 pictures
# (15306), a CPK package (15079), a KingSoft PAK package (3000), a KOEI LS
# package of BMP files (4000), an Odin PAKS package of SHP sprites (2600)
# and a Soft-World GRP/IDX pair with its palette (2900). The tool draws
# with the test kit (canvases, palettes, the writers of the standard and
# the game formats), which the tests share.
add_executable(make_demo_game
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/MakeDemoGame.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/CpkGameFiles.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/DosGameFiles.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/GameFonts.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/GameTextures.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/GameSprites.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/KingSoftGameFiles.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/KoeiGameFiles.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/OdinGameFiles.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/SoftWorldGameFiles.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/demo/StandardPictures.cpp)
target_link_libraries(make_demo_game PRIVATE zentrova_testkit)
target_compile_options(make_demo_game PRIVATE ${ZENTROVA_WARNINGS})
set_target_properties(make_demo_game PROPERTIES AUTOMOC OFF)

set(ZENTROVA_DEMO_FOLDER ${CMAKE_CURRENT_BINARY_DIR}/demo)
set(ZENTROVA_DEMO_STAMP ${CMAKE_CURRENT_BINARY_DIR}/demo.stamp)
add_custom_command(OUTPUT ${ZENTROVA_DEMO_STAMP}
                   COMMAND make_demo_game ${ZENTROVA_DEMO_FOLDER}
                   COMMAND ${CMAKE_COMMAND} -E touch ${ZENTROVA_DEMO_STAMP}
                   DEPENDS make_demo_game
                   COMMENT "Writing the demo game folder ${ZENTROVA_DEMO_FOLDER}"
                   VERBATIM)
add_custom_target(zentrova_demo ALL DEPENDS ${ZENTROVA_DEMO_STAMP})
if(TARGET zentrova)
  add_dependencies(zentrova zentrova_demo)
endif()

# The screenshot test (tests/app/ScreenshotTest.cpp) opens the demo folder
# and shows pictures packed for the runtime library: it needs both built.
# Its target is made after this file is read, and the runtime library's
# after this folder, so the dependencies are added at the end of the
# top-level folder.
function(zentrova_screenshot_dependencies)
  if(TARGET qtest_ScreenshotTest)
    add_dependencies(qtest_ScreenshotTest zentrova_demo)
    if(TARGET qeb)
      add_dependencies(qtest_ScreenshotTest qeb)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zentrova_screenshot_dependencies)
