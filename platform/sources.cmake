# The platform's sources by library, in one place for both builds: this
# folder's CMakeLists.txt and the web build (web/CMakeLists.txt) read them.
# Names are relative to this folder.

# The clocks, C run-time pieces, Windows calls and the opening of files.
set(velmora_platform_sources crt.cpp files.cpp time.cpp virtual_time.cpp)

# The audio stand-in: its calls, the mixer, the decoders' shared record and
# the virtual-time output, in every build ...
set(velmora_platform_audio_sources audio_mixer.cpp audio_source_common.cpp bass.cpp output_virtual.cpp)
# ... then the decoders and sounding outputs of the native build ...
set(velmora_platform_audio_native_sources audio_source.cpp output_pulse.cpp output_sdl.cpp output_silent.cpp)
# ... or the browser's (web/ holds its decoder and GL pieces) ...
set(velmora_platform_audio_web_sources output_webaudio.cpp)
# ... or Windows' (windows/CMakeLists.txt): its clocks and files, the native
# decoder file (MP3 only there) and the WASAPI output.
set(velmora_platform_windows_sources crt.cpp files_win.cpp time_win.cpp virtual_time.cpp)
set(velmora_platform_audio_windows_sources audio_source.cpp output_silent.cpp output_wasapi.cpp)
