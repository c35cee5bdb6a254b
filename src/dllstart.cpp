// Linked into MOLU.DLL alone (see CMakeLists.txt).
//
// The runtime's start-up code patches references to data in other DLLs that
// the linker could not bind directly, and for that it imports VirtualProtect
// and VirtualQuery. The library has no such references: the DLL is linked
// with --disable-runtime-pseudo-reloc, which fails the link if it ever had
// one. So the step has nothing to do, and this empty body keeps the
// runtime's own, with its imports, out of the release.
extern "C" void _pei386_runtime_relocator(void) {}

