# SSH sessions through plink: saved session, process, pipes and the log-in dialogue.
add_library(vexal_plink STATIC ${CMAKE_CURRENT_LIST_DIR}/Plink.cpp)
target_link_libraries(vexal_plink PUBLIC vexal_platform Threads::Threads)
