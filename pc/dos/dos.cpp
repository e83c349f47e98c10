#include "pc/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "pc/dos/dos_names.h"
#include "pc/machine/machine.h"

namespace kova {

namespace {
constexpr Ticks kCallTicks = ticks_from_us(30);            // enter and leave the kernel
constexpr Ticks kDirectoryTicks = ticks_from_ms(1);        // search a directory, cached
constexpr Ticks kConsoleCharTicks = ticks_from_us(20);     // one character to the screen
constexpr Ticks kByteTicks = kTicksPerSecond / 1'000'000;  // ~1 MB/s from the disk cache
constexpr std::size_t kNameMax = 127;

std::uint32_t linear_of(std::uint16_t seg, std::uint16_t off) { return FarPtr(seg, off).linear(); }
}  // namespace

Dos::Dos(Machine& machine, DosConfig config, std::ostream& console)
    : m_(machine), config_(std::move(config)), console_(console) {
  std::error_code ec;
  if (!std::filesystem::is_directory(config_.folder, ec))
    throw std::invalid_argument("the DOS folder '" + config_.folder.string() + "' is not a folder");
  handles_[0] = {Kind::kConsole, -1, 0, true, true};
  handles_[1] = {Kind::kConsole, -1, 0, true, true};
  handles_[2] = {Kind::kConsole, -1, 0, true, true};
  handles_[3] = {Kind::kAux, -1, 0, true, true};
  handles_[4] = {Kind::kPrinter, -1, 0, false, true};
}

Dos::~Dos() {
  for (auto& h : handles_)
    if (h.kind == Kind::kFile) ::close(h.fd);
}

void Dos::install() {
  if (int21_.is_null()) int21_ = m_.code().add(kDosCodeSegment, "dos int 21h", [this](Regs& r) { int21(r); });
  m_.set_vector(0x21, int21_);
}

int Dos::handles_in_use() const {
  int n = 0;
  for (const auto& h : handles_) n += h.kind != Kind::kFree;
  return n;
}

void Dos::int21(Regs& r) {
  Result res;
  switch (r.ah()) {
    case 0x3C: res = create(r); break;
    case 0x3D: res = open(r); break;
    case 0x3E: res = close(r); break;
    case 0x3F: res = read(r); break;
    case 0x40: res = write(r); break;
    case 0x42: res = seek(r); break;
    default: res = fail(dos::kInvalidFunction); break;
  }
  r.ax = res.ax;
  if (res.dx) r.dx = *res.dx;
  r.set_carry(!res.ok);
  // The kernel enables interrupts on entry; the call's time passes with
  // them on, after its work is done (see the header).
  // run_until, not spend: interrupts are taken as they come due.
  m_.sti();
  m_.run_until(m_.now() + kCallTicks + res.cost);
}

Dos::Result Dos::fail(std::uint16_t code, Ticks cost) { return Result{false, code, std::nullopt, cost}; }

std::optional<std::string> Dos::guest_name(const Regs& r) const {
  const Memory& mem = m_.memory();
  std::string s;
  for (std::size_t i = 0; i <= kNameMax; ++i) {
    std::uint8_t c = mem.read8(FarPtr(r.ds, std::uint16_t(r.dx + i)));
    if (c == 0) return s;
    s.push_back(char(c));
  }
  return std::nullopt;
}

Dos::Handle* Dos::handle(std::uint16_t number) {
  if (number >= handles_.size() || handles_[number].kind == Kind::kFree) return nullptr;
  return &handles_[number];
}

int Dos::free_handle() const {
  for (std::size_t i = 0; i < handles_.size(); ++i)
    if (handles_[i].kind == Kind::kFree) return int(i);
  return -1;
}

void Dos::use_disk(std::int64_t grown_bytes) {
  if (!config_.disk_free_bytes) return;
  std::int64_t left = std::int64_t(*config_.disk_free_bytes) - grown_bytes;
  config_.disk_free_bytes = std::uint64_t(left < 0 ? 0 : left);
}

Dos::Result Dos::open_host(const std::filesystem::path& path, int flags, bool can_read, bool can_write) {
  int slot = free_handle();
  if (slot < 0) return fail(dos::kTooManyOpenFiles, kDirectoryTicks);
  // O_NOFOLLOW and O_NONBLOCK: should the entry have been swapped for a link
  // or a pipe since the folder was listed, it is refused, not followed or
  // waited on.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    std::uint16_t code = errno == ENOENT                        ? dos::kFileNotFound
                         : (errno == EMFILE || errno == ENFILE) ? dos::kTooManyOpenFiles
                                                                : dos::kAccessDenied;
    return fail(code, kDirectoryTicks);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(dos::kAccessDenied, kDirectoryTicks);
  }
  handles_[slot] = {Kind::kFile, fd, 0, can_read, can_write};
  return Result{true, std::uint16_t(slot), std::nullopt, kDirectoryTicks};
}

Dos::Result Dos::create(Regs& r) {
  auto raw = guest_name(r);
  if (!raw) return fail(dos::kPathNotFound);
  dos::ParsedName name = dos::parse_dos_name(*raw);
  if (name.kind != dos::NameKind::kFile) return fail(dos::kPathNotFound);
  if (r.cx & 0x18) return fail(dos::kAccessDenied);  // volume labels and directories are not files
  if (free_handle() < 0) return fail(dos::kTooManyOpenFiles);
  auto entry = dos::find_entry(config_.folder, name.name);
  if (entry) {
    if (entry->is_directory) return fail(dos::kAccessDenied, kDirectoryTicks);
    std::filesystem::path path = config_.folder / entry->host_name;
    struct stat st {};
    std::int64_t old_size = ::lstat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : 0;
    Result res = open_host(path, O_RDWR | O_TRUNC, true, true);
    if (res.ok) use_disk(-old_size);
    return res;
  }
  // A new file takes the DOS name itself. A host entry DOS does not show
  // (a link, a pipe) may already hold that name: it is left alone.
  std::filesystem::path path = config_.folder / name.name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return fail(dos::kAccessDenied, kDirectoryTicks);
  return open_host(path, O_RDWR | O_CREAT | O_EXCL, true, true);
}

Dos::Result Dos::open(Regs& r) {
  std::uint8_t access = r.al() & 0x07;  // the sharing and inheritance bits are not modelled
  if (access > 2) return fail(dos::kInvalidAccessCode);
  auto raw = guest_name(r);
  if (!raw) return fail(dos::kPathNotFound);
  dos::ParsedName name = dos::parse_dos_name(*raw);
  if (name.kind == dos::NameKind::kEscapes) return fail(dos::kPathNotFound);
  if (name.kind == dos::NameKind::kInvalid) return fail(dos::kFileNotFound, kDirectoryTicks);
  auto entry = dos::find_entry(config_.folder, name.name);
  if (!entry) return fail(dos::kFileNotFound, kDirectoryTicks);
  if (entry->is_directory) return fail(dos::kAccessDenied, kDirectoryTicks);
  static constexpr int kFlags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  return open_host(config_.folder / entry->host_name, kFlags[access], access != 1, access != 0);
}

Dos::Result Dos::close(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(dos::kInvalidHandle);
  if (h->kind == Kind::kFile) ::close(h->fd);
  *h = Handle{};
  return Result{true, 0, std::nullopt, kDirectoryTicks / 4};
}

Dos::Result Dos::read(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(dos::kInvalidHandle);
  if (!h->can_read) return fail(dos::kAccessDenied);
  // The console has no typed input for a program here: a device read ends at once.
  if (h->kind != Kind::kFile || h->position >= dos::kMaxFileSize) return Result{};
  std::vector<std::uint8_t> buf(r.cx);
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = ::pread(h->fd, buf.data() + got, buf.size() - got, off_t(h->position) + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(dos::kAccessDenied);
    if (n == 0) break;
    got += std::size_t(n);
  }
  m_.memory().write_block(linear_of(r.ds, r.dx), buf.data(), got);
  h->position += std::uint32_t(got);
  return Result{true, std::uint16_t(got), std::nullopt, Ticks(got) * kByteTicks};
}

Dos::Result Dos::write(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(dos::kInvalidHandle);
  if (!h->can_write) return fail(dos::kAccessDenied);
  std::vector<std::uint8_t> buf(r.cx);
  m_.memory().read_block(linear_of(r.ds, r.dx), buf.data(), buf.size());
  if (h->kind == Kind::kConsole) {
    console_.write(reinterpret_cast<const char*>(buf.data()), std::streamsize(buf.size()));
    console_.flush();
    return Result{true, r.cx, std::nullopt, Ticks(r.cx) * kConsoleCharTicks};
  }
  if (h->kind != Kind::kFile) return Result{true, r.cx, std::nullopt, 0};  // AUX, PRN: dropped

  struct stat st {};
  if (::fstat(h->fd, &st) != 0) return fail(dos::kAccessDenied);
  const std::uint64_t size = std::uint64_t(st.st_size);
  const std::uint64_t pos = h->position;
  // Where the file would end: a FAT16 file stops at 2 GiB, and on a full
  // disk only the bytes that still fit are stored.
  std::uint64_t end = std::min<std::uint64_t>(pos + r.cx, dos::kMaxFileSize);
  if (pos >= dos::kMaxFileSize) end = pos;
  if (end > size && config_.disk_free_bytes) end = std::min(end, size + *config_.disk_free_bytes);

  if (r.cx == 0) {
    // A write of nothing sets the file's length to the pointer.
    std::uint64_t new_size = std::min<std::uint64_t>(pos, dos::kMaxFileSize);
    if (new_size > size && config_.disk_free_bytes) new_size = std::min(new_size, size + *config_.disk_free_bytes);
    if (::ftruncate(h->fd, off_t(new_size)) != 0) return fail(dos::kAccessDenied);
    use_disk(std::int64_t(new_size) - std::int64_t(size));
    return Result{};
  }
  std::size_t n = end > pos ? std::size_t(end - pos) : 0;
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(h->fd, buf.data() + done, n - done, off_t(pos + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // the host disk itself is full or failing: a short write
    done += std::size_t(w);
  }
  if (pos + done > size) use_disk(std::int64_t(pos + done - size));
  h->position += std::uint32_t(done);
  return Result{true, std::uint16_t(done), std::nullopt, Ticks(done) * kByteTicks};
}

Dos::Result Dos::seek(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(dos::kInvalidHandle);
  if (r.al() > 2) return fail(dos::kInvalidFunction);
  if (h->kind != Kind::kFile) return Result{true, 0, std::uint16_t(0), 0};
  std::int64_t base = 0;
  if (r.al() == 1) base = h->position;
  if (r.al() == 2) {
    struct stat st {};
    if (::fstat(h->fd, &st) != 0) return fail(dos::kAccessDenied);
    base = st.st_size;
  }
  std::int32_t distance = std::int32_t((std::uint32_t(r.cx) << 16) | r.dx);
  // A pointer before the start is not refused; reads and writes there move
  // nothing (it lies beyond the largest file a volume holds).
  h->position = std::uint32_t(base + distance);
  return Result{true, std::uint16_t(h->position), std::uint16_t(h->position >> 16), 0};
}

}  // namespace kova
