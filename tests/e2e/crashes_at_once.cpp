// Writes through a null pointer at once: the program whose crash the Wine
// prefixes of the tests must end, not hold in a dialog (wine_prefix_test.sh).
int wmain() {
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}
