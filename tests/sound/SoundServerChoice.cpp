// Linked into a test program, this makes it play its sound on the private sound server when the
// test runs with VELMORA_SOUND_SERVER set (tests/CMakeLists.txt sets it for the tests that require
// the `sound_server` fixture): SDL's PulseAudio driver, pointed at the server's socket. Set before
// main, so before SDL looks. A server that is gone makes opening the sound device fail, which the
// tests see.
#include <cstdlib>

namespace {

const bool SoundServerChosen = [] {
    const char* server = std::getenv("VELMORA_SOUND_SERVER");
    if (!server || !*server) return false;
    setenv("PULSE_SERVER", server, 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    return true;
}();

} // namespace
