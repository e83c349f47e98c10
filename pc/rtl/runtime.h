#pragma once
/// @file
/// The runtime library of a DOS program running on the virtual PC: where the
/// program's image, stack and far heap lie in guest memory, its per-program
/// static objects, and the C library calls it makes (console output, exit,
/// text mode, key test, int86; file streams, the far heap, strings and stack
/// buffers in the headers included at the end). Programs are native
/// functions run with `run_program`; the library calls find their machine
/// through the runtime that is current on this thread, as a DOS program finds
/// its PSP.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "pc/machine/machine.h"

namespace kova {
class Bios;
}

namespace kova::rtl {

// Guest memory of the program, in paragraphs (segments).
/// The program's PSP.
inline constexpr std::uint16_t kPspSegment = 0x0800;
inline constexpr std::uint16_t kStaticSegment = 0x0810;       ///< the program's data
inline constexpr std::uint16_t kStaticEnd = 0x1800;           ///< the end of the program's data
inline constexpr std::uint16_t kStackSegment = 0x1800;        ///< 32 KiB stack
inline constexpr std::uint16_t kStackTop = 0x7FFE;            ///< the stack pointer at the start
inline constexpr std::uint16_t kHeapSegment = 0x2000;         ///< far heap up to 640 KiB
inline constexpr std::uint16_t kHeapEnd = 0xA000;             ///< the end of conventional memory
inline constexpr std::uint16_t kProgramCodeSegment = 0xC800;  ///< the program's native code

/// exit() unwinds the program with this.
struct ProgramExit {
  int code;  ///< the exit status
};

/// The runtime of one program on one PC (Pc::runtime()): its memory areas,
/// its console and its static objects.
class Runtime {
 public:
  /// A runtime on `machine` and `bios`, printing to `console`.
  Runtime(Machine& machine, Bios& bios, std::ostream& console);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  /// The machine the program runs on.
  Machine& machine() { return machine_; }
  /// The machine's BIOS.
  Bios& bios() { return bios_; }
  /// Where the program's console output goes.
  std::ostream& console() { return console_; }

  /// Paragraph-aligned space in the program's data segment area (the
  /// equivalent of its static variables); null when the area is full.
  FarPtr alloc_static(std::uint32_t bytes);

  /// One object of type T per program, made on first use as T(Runtime&):
  /// the program's static state (a linked-in driver, library globals ...).
  /// Libraries look their state up at every call (a character, an image), so
  /// the few objects are first searched by the address of their type's
  /// type_info, without comparing type names; the map stays the authority.
  template <typename T>
  T& statics() {
    const std::type_info* type = &typeid(T);
    for (const auto& [known, object] : statics_by_address_)
      if (known == type) return *static_cast<T*>(object);
    auto it = statics_.find(std::type_index(*type));
    if (it == statics_.end()) {
      auto obj = std::make_shared<T>(*this);
      it = statics_.emplace(std::type_index(*type), std::shared_ptr<void>(obj, obj.get())).first;
    }
    statics_by_address_.emplace_back(type, it->second.get());
    return *static_cast<T*>(it->second.get());
  }

 private:
  Machine& machine_;
  Bios& bios_;
  std::ostream& console_;
  std::uint32_t static_next_;  // linear address of the next free static byte
  std::map<std::type_index, std::shared_ptr<void>> statics_;
  std::vector<std::pair<const std::type_info*, void*>> statics_by_address_;
};

/// The runtime of the program running on this thread; a guest fault when none.
Runtime& current();
/// Whether a program runs on this thread.
bool has_current();

/// Makes a runtime current for its lifetime (and gives the CPU the program's
/// stack when it has none yet).
class ProgramScope {
 public:
  /// Makes `runtime` current until the scope ends.
  explicit ProgramScope(Runtime& runtime);
  ~ProgramScope();

 private:
  Runtime* previous_;
};

/// Runs `main` as the program: sets up its stack, makes the runtime current,
/// and returns main's result or the code given to exit().
int run_program(Runtime& runtime, const std::function<int()>& main);

// --- the C library as the program calls it ---
/// Formatted console output, as C's printf (host strings and the host's
/// conversions); it goes to the PC's console stream.
/// @return the number of characters written, or a negative value on a bad format.
int printf(const char* format, ...);
/// printf() with a va_list.
/// @return as printf().
int vprintf(const char* format, std::va_list args);
/// Ends the program with status `code`: Pc::run() returns it.
[[noreturn]] void exit(int code);
/// Sets video mode `mode` through the BIOS (int 10h AH = 0); 3 is the
/// 80 x 25 text mode a program returns to after graphics.
void textmode(int mode);
/// Whether a key waits in the BIOS keyboard buffer (int 16h AH = 1).
/// @return 1 when a key waits, else 0.
int kbhit();
/// int86-style call: raises software interrupt `n` with `regs`.
void int86(int n, Regs& regs);

}  // namespace kova::rtl

namespace kova::rtl {
/// A string literal of the program as it lies in its data segment: the text
/// is placed in guest memory once and the same far pointer is returned for the
/// same text, as a compiler pools literals.
FarPtr literal(const char* text);
}  // namespace kova::rtl

#include "pc/rtl/far_heap.h"
#include "pc/rtl/stack_buffer.h"
#include "pc/rtl/streams.h"
#include "pc/rtl/strings.h"
