// Planted in the key bindings' library: a call into the application folder, a rank above it.
#include <string>

enum class CommandLineAction;
CommandLineAction ClassifyCommandLineArgument(const std::string& arg);

void PlantedKeysReadCommandLine() { ClassifyCommandLineArgument("bbs://127.0.0.1"); }
