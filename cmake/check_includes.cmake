# Checks that every include of src/ points down the layers, as the README's
# table draws them: a folder includes its own files and those of the folders
# it lists here, nothing else of src/. Run at build time:
#   cmake -DSOURCE_DIR=src -DSTAMP=file -P check_includes.cmake
# A wrong include fails the build with the file, the line and what it may use.

cmake_minimum_required(VERSION 3.25)

# folder -> what it may include besides itself (a folder, or one header of one)
set(allowed_model "")
set(allowed_platform "model")
set(allowed_layouts "model")
set(allowed_probes "model;platform")
set(allowed_present "probes;layouts;model")
set(allowed_cleaner "present;layouts;model;platform")
set(allowed_scanner "cleaner/safety.h;cleaner/version_control.h;probes;layouts;model;platform")
set(allowed_launch "present;scanner;layouts;model;platform")
set(allowed_cli "launch;present;cleaner;scanner;probes;layouts;model;platform")
set(allowed_bridge "present;cleaner;scanner;probes;layouts;model;platform")
set(allowed_app "bridge;launch;present;cleaner;scanner;probes;layouts;model;platform")
set(folders model platform layouts probes present cleaner scanner launch cli bridge app)

set(problems "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(included "${CMAKE_MATCH_1}")
      if(NOT included MATCHES "^([a-z_]+)/")
        continue()  # a header of the same folder by its bare name, or a generated one
      endif()
      set(target_folder "${CMAKE_MATCH_1}")
      if(NOT target_folder IN_LIST folders OR target_folder STREQUAL folder)
        continue()
      endif()
      if(target_folder IN_LIST allowed_${folder} OR included IN_LIST allowed_${folder})
        continue()
      endif()
      get_filename_component(top "${SOURCE_DIR}/.." ABSOLUTE)
      file(RELATIVE_PATH shown "${top}" "${source}")
      string(APPEND problems "  ${shown}: #include \"${included}\" points up (${folder} may include: ${allowed_${folder}})\n")
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that point up the layers:\n${problems}")
endif()
file(WRITE "${STAMP}" "ok\n")
