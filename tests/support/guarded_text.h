// Text that ends where readable memory ends: a read past its last byte
// faults in every build, not only under the sanitizers.
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace testing_support {

class GuardedText {
public:
    // Room for texts of up to `capacity` bytes, followed by a page that
    // cannot be read.
    explicit GuardedText(std::size_t capacity) {
        const std::size_t page = page_size();
        room_ = (capacity + page - 1) / page * page;
        size_ = room_ + page;
#ifdef _WIN32
        base_ = static_cast<char*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (base_ == nullptr || VirtualProtect(base_ + room_, page, PAGE_NOACCESS, &old) == 0) {
            throw std::runtime_error("no guarded memory");
        }
#else
        void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("no guarded memory");
        base_ = static_cast<char*>(mapped);
        if (mprotect(base_ + room_, page, PROT_NONE) != 0) throw std::runtime_error("no guarded memory");
#endif
    }
    ~GuardedText() {
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, size_);
#endif
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    // A copy of `text` whose last byte is the last readable one.
    const char* place(std::string_view text) {
        if (text.size() > room_) throw std::length_error("text longer than the guarded room");
        char* at = base_ + room_ - text.size();
        std::memcpy(at, text.data(), text.size());
        return at;
    }

private:
    static std::size_t page_size() noexcept {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    char* base_ = nullptr;
    std::size_t room_ = 0;
    std::size_t size_ = 0;
};

}  // namespace testing_support
