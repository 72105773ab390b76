// Test stand-in for the OpenAL installer: notes its arguments in the file
// GK_FAKE_LOG and exits with GK_FAKE_OPENAL_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* path = std::getenv("GK_FAKE_LOG")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "OpenAL");
      for (int i = 1; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
      std::fprintf(f, "\n");
      std::fclose(f);
    }
  }
  const char* code = std::getenv("GK_FAKE_OPENAL_EXIT");
  return code ? std::atoi(code) : 0;
}
