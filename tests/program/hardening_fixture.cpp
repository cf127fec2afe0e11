// What the hardening acts on, for its check's own test: a buffer on the
// stack, and a copy into it of a length the compiler cannot bound.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  char buffer[64] = {};
  std::memcpy(buffer, argv[0], static_cast<std::size_t>(argc) % (std::strlen(argv[0]) + 1));
  std::puts(buffer);
  return 0;
}
