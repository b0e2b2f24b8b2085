// The tool's operator new: when memory runs out, even in the C++ runtime's or
// a library's static initialisers before main, the tool says "memory
// exhausted" and exits with status 1. Throwing std::bad_alloc there cannot
// work: the exception object itself needs memory, and without it the runtime
// aborts ("terminate called without an active exception"). Linked into the
// tool alone; the tool's own code allocates with malloc and checks.
// new[] and the nothrow forms call this one; delete is replaced beside it, so
// that every allocation this new makes is released by its own partner.
#include <cstdlib>
#include <new>

#include "diagnostics.h"

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* memory = std::malloc(size)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      script_parser::printError({"memory exhausted"});
      std::_Exit(1);
    }
    handler();
  }
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
