cmake_policy(VERSION 3.25)
# Fails when a folder of the applet includes a header of another folder in its layer or above.
# Run as: cmake -DSOURCE_DIR=src -P CheckAppletLayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FolderLayers.cmake)

# The layers, from the bottom. A folder includes its own headers and those of the layers below;
# folders that share a layer are independent of each other.
check_folder_layers(
  SOURCE_DIR "${SOURCE_DIR}"
  WHAT "an applet folder"
  LAYERS
    "host"          # the firmware's services and the host words
    "render"        # font, text drawing, boxes
    "text storage"  # the book text, and the files: record store, containers, saved state
    "screens"       # library, reading, bookmark prompt, the active screen
    "app")          # appEntry, start-up, the application object, routing
