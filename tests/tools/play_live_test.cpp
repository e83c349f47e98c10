// kova play without -o plays live on the host's audio device, in every
// mode, with no display; with no audio device it says so, suggests -o and
// exits non-zero. SDL's disk audio driver stands in for the device.
#include <gtest/gtest.h>

#include <future>

#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tests/tools/cli_run.h"

namespace kova {
namespace {

using test::Bytes;

// Environment words: no display, and SDL's audio driver `driver`.
std::string audio_only(const std::string& driver) {
  return "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=" + driver;
}

void write_files(const test::TempFolder& dir) {
  dir.write("TONE.WAV", test::wav_file(11025, test::sound_bytes(2000)));
  dir.write("SONG.MID", test::midi_file(0, 96, {test::Track().on(0, 0, 69).off(96, 0, 69).end()}));
}

#if KOVA_HAVE_SDL2
TEST(KovaPlayLive, EveryModePlaysOnTheAudioDeviceWithoutADisplay) {
  test::TempFolder dir;
  write_files(dir);
  const char* runs[] = {"play TONE.WAV", "play --mixer TONE.WAV", "play --output speaker TONE.WAV", "play SONG.MID"};
  // Live play takes real time: the runs go side by side.
  std::vector<std::future<test::CliResult>> results;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const std::string env = audio_only("disk") + " SDL_DISKAUDIOFILE=disk" + std::to_string(i) + ".raw";
    test::TempFolder* d = &dir;
    results.push_back(std::async(std::launch::async, [d, env, i, &runs] {
      return test::run_cli(d->path(), std::string(runs[i]) + " --seconds 0.3", env);
    }));
  }
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const test::CliResult r = results[i].get();
    EXPECT_EQ(r.status, 0) << runs[i] << ": " << r.err;
    EXPECT_NE(r.err.find(" played"), std::string::npos) << runs[i] << ": " << r.err;
    const Bytes heard = dir.read("disk" + std::to_string(i) + ".raw");
    bool sound = false;
    for (std::size_t k = 0; k + 1 < heard.size(); k += 2)
      sound = sound || std::int16_t(heard[k] | (heard[k + 1] << 8)) != 0;
    EXPECT_TRUE(sound) << runs[i] << ": the device heard the sound";
    EXPECT_FALSE(dir.exists("TONE.wav") || dir.exists("SONG.wav")) << "no WAV written beside the file";
  }
}
#endif

TEST(KovaPlayLive, WithoutAnAudioDeviceItSuggestsAFile) {
  test::TempFolder dir;
  write_files(dir);
  for (const char* args : {"play TONE.WAV", "play SONG.MID", "play --mixer TONE.WAV"}) {
    const auto files = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    auto r = test::run_cli(dir.path(), args, audio_only("no-such-driver"));
    EXPECT_EQ(r.status, 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find("no audio device to play on"), std::string::npos) << args << ": " << r.err;
    EXPECT_NE(r.err.find("give -o OUT.wav"), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), files) << args;
  }
}

}  // namespace
}  // namespace kova
