cmake_policy(VERSION 3.25)
# Fails when a folder of the book tool includes a header of another folder in its layer or above,
# or anything of the simulator or the command line.
# Run as: cmake -DSOURCE_DIR=tools -P CheckToolLayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FolderLayers.cmake)

# The layers, from the bottom; the two steps that tie the folders together, importing a book and
# adding it, stand in tools/ itself, above them all. The codec, the readers and the library share
# a layer: a book format never reaches into the containers, nor the containers into a format, and
# neither compresses; the steps on top hand the codec its text and the library its streams.
check_folder_layers(
  SOURCE_DIR "${SOURCE_DIR}"
  WHAT "a folder of the book tool"
  PREFIX "tools/"
  TOP "the steps on top"
  FORBIDDEN "sim/" "cli/"
  LAYERS
    "files"                   # byte sources, atomic files, command outputs, zip, file kinds, limits
    "encodings"               # text encodings and their detection
    "device_text"             # the writer, the block walk, notes, metadata, splitting into parts
    "codec readers library")  # the LZHUF encoder and stream files; one folder per book format;
                              # containers, the folder's books, updates
