// Anchor of the test support library; the fakes and helpers live beside it.
namespace kestrova::test {
int testSupportAnchor() { return 0; }
}  // namespace kestrova::test
