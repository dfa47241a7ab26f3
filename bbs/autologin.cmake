# The auto-login matcher sends through the session socket, so it lives with the socket library.
target_sources(vexal_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LoginMatch.cpp)
