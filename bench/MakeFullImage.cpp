// Writes the full 1.44 MB measuring disk to the path given.
#include <cstdio>
#include <exception>

#include "FullImage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_full_image OUTPUT\n");
    return 2;
  }
  try {
    dravik::bench::FullDisk().WriteTo(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_full_image: %s\n", e.what());
    return 1;
  }
  return 0;
}
