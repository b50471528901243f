// A shared library of this machine: an ELF file of the program's kind that cannot run as one.
extern "C" int qora_release_library_stub() { return 42; }
