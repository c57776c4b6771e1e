# The camera object and its setting objects (exposure, image stream, levels, effects) with their
# parameter tables, compiled into TevokCam.
set(TEVOKCAM_SETTINGS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CameraTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SettingObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/C1Camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Exposure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ImageStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/LevelsEffects.cpp)
