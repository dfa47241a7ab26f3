# The current program user and the per-user settings file.
add_library(vexal_profile STATIC ${CMAKE_CURRENT_LIST_DIR}/UserProfile.cpp)
target_link_libraries(vexal_profile PUBLIC vexal_core)
