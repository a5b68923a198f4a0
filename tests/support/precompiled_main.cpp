// Builds the tests' precompiled header (see tests/CMakeLists.txt); it does nothing.
int main() {
  return 0;
}
