# The asynchronous stream socket on the Qt event loop (sessions, control port).
add_library(vexal_asyncsock STATIC ${CMAKE_CURRENT_LIST_DIR}/AsyncSocket.cpp)
target_link_libraries(vexal_asyncsock PUBLIC vexal_platform Qt6::Core Qt6::Network)
