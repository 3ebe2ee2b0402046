// The capture library's implementation, compiled once. Which backends it carries is
// set by the build (PulseAudio only on Linux, WASAPI only on Windows).
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>
