// Renders the show's music and writes it as an MP3 file.
// Usage: musicgen OUTPUT.mp3

#include <cstdio>
#include <exception>

#include "../common/writeFile.h"
#include "mp3Encoder.h"
#include "song.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: musicgen OUTPUT.mp3\n");
    return 2;
  }
  try {
    velvor::tools::writeFileAtomically(argv[1],
                                       velvor::music::encodeMp3(velvor::music::renderSong()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "musicgen: %s\n", error.what());
    return 1;
  }
  return 0;
}
