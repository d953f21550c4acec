# The shell's sources by library, in one place for both builds: this folder's
# CMakeLists.txt and the web build (web/CMakeLists.txt) read them. Names are
# relative to this folder; each build adds its own entry (main.cpp, web/main.cpp).
set(velmora_helpers_sources Helpers.cpp)
set(velmora_shell_sources Shell.cpp Display.cpp DataFiles.cpp)
