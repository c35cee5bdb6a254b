// Linked into MOLU.DLL alone (see CMakeLists.txt).

#include <windows.h>

// The runtime's start-up code patches references to data in other DLLs that
// the linker could not bind directly, and for that it imports VirtualProtect
// and VirtualQuery. The library has no such references: the DLL is linked
// with --disable-runtime-pseudo-reloc, which fails the link if it ever had
// one. So the step has nothing to do, and this empty body keeps the
// runtime's own, with its imports, out of the release.
extern "C" void _pei386_runtime_relocator(void) {}

// The runtime's own entry point, which runs its start-up and its exit work
// around DllMain.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

// The library's entry point (see CMakeLists.txt). When the process ends,
// the system has stopped every other thread wherever it was, perhaps inside
// a request holding one of the runtime's locks (the unwinder's, taken by
// every exception thrown), and the runtime's exit work (its atexit list,
// the unwinder's tables given back) would wait on that lock for ever: the
// host would never end. The library keeps nothing that must be written out
// at exit, and the system takes back its memory and handles, so at the
// process's end nothing is run. The library is pinned, so this is the only
// detach it ever sees.
extern "C" BOOL WINAPI MoluDllEntry(HANDLE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved)
        return TRUE;
    return DllMainCRTStartup(instance, reason, reserved);
}
