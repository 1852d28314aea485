// The platform layer for Linux, its files: the command words, opening, the
// lock, reading and writing, mappings and the table of them, what a file is
// (identity, pseudo file systems, overlays, loop devices, names), the
// program's folder and memory. It calls nothing of the console part
// (platform_linux_console.cpp); that part asks it one thing, through
// platform_linux_files.h.
#include "platform_linux_files.h"
#include "platform.h"
#include "test_seams.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

const char folder_separator = '/';

namespace {
// The text of a small file under /proc or /sys, read at once and ended by a NUL.
template <std::size_t size>
bool read_proc_text(const char* path, char (&text)[size]) {
    int handle = ::open(path, O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    ssize_t got = ::read(handle, text, size - 1);
    ::close(handle);
    if (got <= 0) return false;
    text[got] = '\0';
    return true;
}
}  // namespace

// Linux hands a program its words as the bytes typed: nothing to convert.
void take_command_words(int&, char**&) {}
bool exact_name(const char*) { return true; }

namespace {
// A FIFO is opened without waiting for its other end; the handle then blocks
// as usual, so that a terminal or device named as a file is not left
// non-blocking.
int open_at_once(const char* name, int flags) {
    int handle = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (handle < 0) return -1;
    // The status flags are the ones just given: set again without asking.
    // F_SETFL passes over the access mode and the creation flags.
    if (::fcntl(handle, F_SETFL, flags) != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

int writing_flags(write_open how) {
    int flags = O_WRONLY | O_CREAT;
    if (how == write_open::emptied) flags |= O_TRUNC;
    if (how == write_open::appended) flags |= O_APPEND;
    return flags;
}
}  // namespace

int open_for_reading(const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC); }
int open_for_reading_at_once(const char* name) { return open_at_once(name, O_RDONLY); }

int open_for_writing(const char* name, write_open how) { return ::open(name, writing_flags(how) | O_CLOEXEC, 0666); }
int open_for_writing_at_once(const char* name, write_open how) { return open_at_once(name, writing_flags(how)); }

bool empty_file(int handle) { return ::ftruncate(handle, 0) == 0; }

namespace {
int held_lock = -1;

bool overlay_file_system(const struct statfs& system) {
    return static_cast<std::uint32_t>(system.f_type) == OVERLAYFS_SUPER_MAGIC;
}

// Another process's handle on a file reached through another mount, found by
// the inode number its lock shows, is tried as this run's file: the mark of
// this run, put on the file through its own handle (a "user." attribute,
// which takes no byte of the file), is read through the other's. An overlay
// keeps both the bytes and the attributes of a file opened for writing in the
// one file of its upper layer, so each handle shows the other's mark exactly
// when both reach that file.
struct mark_try {
    int own;
    bool own_on_overlay;
    std::uint64_t own_inode;
    char name[48];
    char value[48];
    int put;  // 0 not yet, 1 put, -1 cannot be put
};

bool marked_through(mark_try& mark, const char* other) {
    struct statfs system {};
    if (::statfs(other, &system) != 0) return false;
    // Neither file on an overlay: the lock itself would have met the other's.
    if (!mark.own_on_overlay && !overlay_file_system(system)) return false;
    if (mark.put == 0) {
        std::snprintf(mark.name, sizeof mark.name, "user.tabrix.claim.%ld", static_cast<long>(::getpid()));
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::snprintf(mark.value, sizeof mark.value, "%ld.%ld", static_cast<long>(now.tv_sec),
                      static_cast<long>(now.tv_nsec));
        mark.put = ::fsetxattr(mark.own, mark.name, mark.value, std::strlen(mark.value), 0) == 0 ? 1 : -1;
    }
    // No mark where the file system keeps no such attributes: the inode
    // number, which an overlay shows for a file made in its upper layer, is
    // then taken as the other's file, a refusal that loses nothing.
    if (mark.put < 0) {
        struct stat status {};
        return ::stat(other, &status) == 0 && static_cast<std::uint64_t>(status.st_ino) == mark.own_inode;
    }
    char seen[48];
    ssize_t length = ::getxattr(other, mark.name, seen, sizeof seen);
    return length == static_cast<ssize_t>(std::strlen(mark.value)) &&
           std::memcmp(seen, mark.value, static_cast<std::size_t>(length)) == 0;
}

// The handles of process pid whose file has the inode number a lock of it shows.
bool holds_through(mark_try& mark, long pid, std::uint64_t inode) {
    char folder[48];
    std::snprintf(folder, sizeof folder, "/proc/%ld/fd", pid);
    DIR* handles = ::opendir(folder);
    if (handles == nullptr) return false;  // gone, or another user's
    bool held = false;
    while (!held) {
        const struct dirent* entry = ::readdir(handles);
        if (entry == nullptr) break;
        if (entry->d_name[0] == '.') continue;
        char other[96];
        std::snprintf(other, sizeof other, "%s/%s", folder, entry->d_name);
        struct stat status {};
        if (::stat(other, &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<std::uint64_t>(status.st_ino) != inode)
            continue;
        held = marked_through(mark, other);
    }
    ::closedir(handles);
    return held;
}

// The whole-file locks (flock) of other processes, from /proc/locks, lines
// such as "3: FLOCK  ADVISORY  WRITE 16893 00:2c:10964377 0 EOF"; one that
// waits shows "->" in place of its kind.
bool locked_through_another_mount(int own) {
    struct stat status {};
    struct statfs system {};
    if (::fstat(own, &status) != 0 || ::fstatfs(own, &system) != 0) return false;
    mark_try mark{own, overlay_file_system(system), static_cast<std::uint64_t>(status.st_ino), {}, {}, 0};
    int locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (locks < 0) return false;
    static char text[16384];
    std::size_t kept = 0;
    bool held = false;
    long self = static_cast<long>(::getpid());
    while (!held) {
        ssize_t got = ::read(locks, text + kept, sizeof text - 1 - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        std::size_t filled = kept + static_cast<std::size_t>(got);
        text[filled] = '\0';
        char* line = text;
        for (char* end; !held && (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
            *end = '\0';
            char kind[16], access[16];
            long pid = 0;
            unsigned major_number = 0, minor_number = 0;
            unsigned long long inode = 0;
            if (std::sscanf(line, "%*d: %15s %*s %15s %ld %x:%x:%llu", kind, access, &pid, &major_number, &minor_number,
                            &inode) != 6 ||
                std::strcmp(kind, "FLOCK") != 0 || std::strcmp(access, "WRITE") != 0 || pid == self)
                continue;
            // An overlay's device is always one the kernel makes up, of major 0.
            if (!mark.own_on_overlay && major_number != 0) continue;
            // Through an overlay a file shows the inode number of its upper
            // layer's file, with the layer's number in the high bits where the
            // overlay renumbers (xino): the low bits of any other are another
            // file's, and no mark (which sets the change time) is put for it.
            if ((inode & 0xffffffffu) != (mark.own_inode & 0xffffffffu)) continue;
            held = holds_through(mark, pid, inode);
        }
        kept = filled - static_cast<std::size_t>(line - text);
        // A line longer than the buffer is no lock line.
        if (kept == sizeof text - 1) kept = 0;
        std::memmove(text, line, kept);
    }
    ::close(locks);
    if (mark.put > 0) ::fremovexattr(own, mark.name);
    return held;
}
}  // namespace

bool lock_until_exit(int handle) {
    // A flock belongs to the open file, not to one handle: the copy holds it
    // while the original is closed. Above the standard handles, and not
    // passed to a program that a test seam starts.
    int own = ::fcntl(handle, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (own < 0) return false;
    while (::flock(own, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        bool held_elsewhere = errno == EWOULDBLOCK;
        ::close(own);
        return !held_elsewhere;
    }
    // Looked for once this run's lock is taken: of two runs that start
    // together, the later to look sees the other's.
    if (locked_through_another_mount(own)) {
        ::close(own);
        return false;
    }
    if (held_lock >= 0) ::close(held_lock);
    held_lock = own;
    return true;
}

int open_again_for_reading(int handle) {
    // The handle's own file, whatever its name reaches now.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", handle);
    int again = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (again < 0) return -1;
    struct stat first {
    }, second{};
    if (::fstat(handle, &first) != 0 || ::fstat(again, &second) != 0 || first.st_dev != second.st_dev ||
        first.st_ino != second.st_ino) {
        ::close(again);
        return -1;
    }
    return again;
}

long read_at(int handle, unsigned char* into, std::size_t size, std::uint64_t offset) {
    if (reads_refused_by_seam()) return -1;
    for (;;) {
        ssize_t got = ::pread(handle, into, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        // A pipe or terminal cannot be read at an offset; read it in order.
        if (errno == ESPIPE) {
            got = ::read(handle, into, size);
            if (got >= 0) return static_cast<long>(got);
            if (errno == EINTR) continue;
        }
        return -1;
    }
}

long write_all(int handle, const unsigned char* from, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(handle, from + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            // A full disk or a file-size limit is a short write, anything else a refusal.
            return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? static_cast<long>(done) : -1;
        }
        if (put == 0) break;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<long>(done);
}

bool close_handle(int handle) { return ::close(handle) == 0; }

namespace {
// The mappings this run made: only a fault inside one of them is a lost page
// of an input, any other stays a crash.
struct mapping_made {
    const unsigned char* bytes;
    std::uint64_t length;
};
mapping_made mappings[4];
}  // namespace

bool inside_a_mapping(const void* address) {
    auto* at = static_cast<const unsigned char*>(address);
    for (const mapping_made& mapping : mappings) {
        if (mapping.bytes != nullptr && at >= mapping.bytes && at < mapping.bytes + mapping.length) return true;
    }
    return false;
}

namespace {
const unsigned char* map_file(int handle, std::uint64_t up_to, std::uint64_t& length, bool scattered) {
    struct stat status {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 || up_to == 0) return nullptr;
    length = static_cast<std::uint64_t>(status.st_size);
    if (length > up_to) length = up_to;
    // Scattered reads would fault page by page: populated at once, one batch of
    // page-table work. Read in order, each fault maps the pages around it, and
    // nothing past a Ctrl-Z is ever brought in.
    void* bytes = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | (scattered ? MAP_POPULATE : 0), handle, 0);
    if (bytes == MAP_FAILED) return nullptr;
    for (mapping_made& mapping : mappings) {
        if (mapping.bytes != nullptr) continue;
        mapping = {static_cast<const unsigned char*>(bytes), length};
        return mapping.bytes;
    }
    ::munmap(bytes, length);
    return nullptr;
}
}  // namespace

const unsigned char* map_for_scattered_reads(int handle, std::uint64_t up_to, std::uint64_t& length) {
    return map_file(handle, up_to, length, true);
}
const unsigned char* map_for_reads_in_order(int handle, std::uint64_t up_to, std::uint64_t& length) {
    return map_file(handle, up_to, length, false);
}

void unmap(const unsigned char* bytes, std::uint64_t length) {
    for (mapping_made& mapping : mappings) {
        if (mapping.bytes == bytes) mapping = {};
    }
    ::munmap(const_cast<unsigned char*>(bytes), length);
}

namespace {
file_kind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return file_kind::disk_file;
    if (S_ISCHR(mode)) return file_kind::character_device;
    if (S_ISDIR(mode)) return file_kind::directory;
    return file_kind::other;
}

file_identity identity_of(const struct stat& status) {
    return {kind_of(status.st_mode),
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}
}  // namespace

file_identity identify(int handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return {};
    return identity_of(status);
}

file_identity identify_name(const char* name) {
    struct stat status {};
    if (::stat(name, &status) != 0) return {};
    return identity_of(status);
}

file_identity identify_console() { return identify(STDOUT_FILENO); }
file_identity identify_error_stream() { return identify(STDERR_FILENO); }

namespace {
// The kernel's own file systems, whose files make up their bytes at every read
// (or stand for a queue, a terminal, a kernel object) and give a size (0,
// 4096) that says nothing of them: the one list all three tools refuse an
// input from. Pipes and sockets are not here: the item tools read a pipe as
// it comes, and tabrix refuses one by its kind.
constexpr std::uint32_t pseudo_file_systems[] = {
    PROC_SUPER_MAGIC,       // proc
    SYSFS_MAGIC,            // sysfs
    DEBUGFS_MAGIC,          // debugfs
    TRACEFS_MAGIC,          // tracefs
    SECURITYFS_MAGIC,       // securityfs
    SELINUX_MAGIC,          // selinuxfs
    SMACK_MAGIC,            // smackfs
    AAFS_MAGIC,             // apparmorfs
    CGROUP_SUPER_MAGIC,     // cgroup
    CGROUP2_SUPER_MAGIC,    // cgroup2
    RDTGROUP_SUPER_MAGIC,   // resctrl
    PSTOREFS_MAGIC,         // pstore
    EFIVARFS_MAGIC,         // efivarfs
    BINFMTFS_MAGIC,         // binfmt_misc
    NSFS_MAGIC,             // nsfs: /proc/*/ns
    BPF_FS_MAGIC,           // bpf
    DEVPTS_SUPER_MAGIC,     // devpts: terminals
    BINDERFS_SUPER_MAGIC,   // binder
    OPENPROM_SUPER_MAGIC,   // openpromfs
    USBDEVICE_SUPER_MAGIC,  // usbfs
    XENFS_SUPER_MAGIC,      // xenfs
    ANON_INODE_FS_MAGIC,    // anon_inodefs: event, signal and timer handles
    0x62656570,             // configfs
    0x65735543,             // fusectl
    0x19800202,             // mqueue
    0x67596969,             // rpc_pipefs
    0x6e667364,             // nfsd
    0x687970,               // s390_hypfs
    0xa647361,              // functionfs
    0xaee71ee7,             // gadgetfs
};
}  // namespace

bool on_pseudo_file_system(int handle) {
    struct statfs system {};
    if (::fstatfs(handle, &system) != 0) return false;
    // The numbers are 32 bits; f_type may be a wider signed word.
    for (std::uint32_t type : pseudo_file_systems) {
        if (static_cast<std::uint32_t>(system.f_type) == type) return true;
    }
    return false;
}

bool on_overlay(int handle) {
    struct statfs system {};
    return ::fstatfs(handle, &system) == 0 && overlay_file_system(system);
}

namespace {
// The backing file of a loop device, by the device and inode the device
// itself gives where it may be opened, else by the name the system shows,
// stat'ed.
bool loop_backed_by(const char* device_name, const struct stat& file) {
    char path[96];
    std::snprintf(path, sizeof path, "/dev/%s", device_name);
    int device = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (device >= 0) {
        struct loop_info64 information {};
        bool known = ::ioctl(device, LOOP_GET_STATUS64, &information) == 0;
        ::close(device);
        // The device number in the kernel's own encoding, which spreads the
        // minor number across it.
        std::uint64_t number = information.lo_device;
        dev_t backing_device = makedev(static_cast<unsigned>((number >> 8) & 0xfff),
                                       static_cast<unsigned>((number & 0xff) | ((number >> 12) & 0xfff00)));
        if (known)
            return information.lo_inode == static_cast<std::uint64_t>(file.st_ino) && backing_device == file.st_dev;
    }
    std::snprintf(path, sizeof path, "/sys/block/%s/loop/backing_file", device_name);
    char name[4096];
    if (!read_proc_text(path, name)) return false;
    name[std::strcspn(name, "\n")] = '\0';
    struct stat backing {};
    return ::stat(name, &backing) == 0 && backing.st_dev == file.st_dev && backing.st_ino == file.st_ino;
}
}  // namespace

bool backs_a_loop_device(int handle) {
    struct stat file {};
    if (::fstat(handle, &file) != 0) return false;
    DIR* blocks = ::opendir("/sys/block");
    if (blocks == nullptr) return false;
    bool backs = false;
    while (!backs) {
        const struct dirent* entry = ::readdir(blocks);
        if (entry == nullptr) break;
        if (std::strncmp(entry->d_name, "loop", 4) != 0 || std::strlen(entry->d_name) > 32) continue;
        // The loop folder is there only while a file is bound to the device.
        char bound[96];
        std::snprintf(bound, sizeof bound, "/sys/block/%s/loop", entry->d_name);
        if (::access(bound, F_OK) != 0) continue;
        backs = loop_backed_by(entry->d_name, file);
    }
    ::closedir(blocks);
    return backs;
}

bool same_existing_file(const char* first, const char* second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first, &a) != 0 || ::stat(second, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool program_folder(char* into, std::size_t room) {
    if (room < 2) return false;
    // The link names the file the program was started from, with every link
    // on the way followed.
    ssize_t length = ::readlink("/proc/self/exe", into, room - 1);
    if (length <= 0 || static_cast<std::size_t>(length) >= room - 1 || into[0] != '/') return false;
    into[length] = '\0';
    *std::strrchr(into, '/') = '\0';
    return true;
}

bool is_regular_file(const char* name) {
    struct stat file {};
    return ::stat(name, &file) == 0 && S_ISREG(file.st_mode);
}

namespace {
// The value of a "Name:   N kB" line of /proc/meminfo, in bytes.
bool meminfo_value(const char* key, std::uint64_t& bytes) {
    char text[8192];
    if (!read_proc_text("/proc/meminfo", text)) return false;
    const char* at = std::strstr(text, key);
    if (at == nullptr) return false;
    bytes = std::strtoull(at + std::strlen(key), nullptr, 10) * 1024;
    return true;
}

// Total and data sizes of this process, from /proc/self/statm.
bool process_sizes(std::uint64_t& total, std::uint64_t& data) {
    char text[256];
    if (!read_proc_text("/proc/self/statm", text)) return false;
    unsigned long long fields[7] = {};
    char* at = text;
    for (auto& field : fields) field = std::strtoull(at, &at, 10);
    auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    total = fields[0] * page;
    data = fields[5] * page;
    return true;
}

std::uint64_t room_under(int resource, std::uint64_t used) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}
}  // namespace

std::uint64_t free_memory() {
    // The clock's first reading loads the time zone, which allocates: done
    // first, it no longer takes from the room measured here.
    ::tzset();
    std::uint64_t room = UINT64_MAX;
    std::uint64_t available = 0;
    if (meminfo_value("MemAvailable:", available)) room = available;
    std::uint64_t total = 0, data = 0;
    if (process_sizes(total, data)) {
        std::uint64_t under_as = room_under(RLIMIT_AS, total);
        std::uint64_t under_data = room_under(RLIMIT_DATA, data);
        if (under_as < room) room = under_as;
        if (under_data < room) room = under_data;
    }
    return room;
}

void* allocate_block(std::size_t size) {
    // Not populated: a store sized for 65000 records would be resident from
    // the start, a cost a short file never repays. The pages come as the
    // records fill them; the address space is taken whole, so a limit on it
    // still refuses the block here rather than later.
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

}  // namespace platform
