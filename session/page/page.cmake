# The page-state recogniser with the screen entry parsers and the captured message record it
# reads with, and the hot areas of a page. It reads the screen through the emulator and needs
# no widgets (its link check proves it), so every page kind is tested headless; the view and
# the BBS layers above it use it alike.
set(d ${CMAKE_CURRENT_LIST_DIR})
add_library(vexal_page_state STATIC ${d}/ViewStatus.cpp ${d}/ViewStatusReaders.cpp
  ${d}/EntryParsers.cpp ${d}/Message.cpp)
target_link_libraries(vexal_page_state PUBLIC vexal_emu vexal_core vexal_status vexal_platform Qt6::Core)

add_library(vexal_hot_areas STATIC ${d}/HotAreas.cpp)
target_link_libraries(vexal_hot_areas PUBLIC vexal_page_state vexal_core Qt6::Core)
