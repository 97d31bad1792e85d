// A library whose only purpose is its version resource without a fixed version.
extern "C" __declspec(dllexport) int VlBrokenVersion() {
  return 0;
}
