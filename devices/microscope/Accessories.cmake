# The stand, its accessories and the controller firmware update, compiled into TevokMic.
set(TEVOKMIC_ACCESSORY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AccessoryBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccessoryTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Orlan2s.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XYDrive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZDrive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Nosepiece.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterBlockCassette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dish.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FiberIlluminations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemperatureController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErgoController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FirmwareUpdate.cpp)
