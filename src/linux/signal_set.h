// A set of signals as the kernel takes it. The C library's sets and mask
// calls leave out the two real-time signals that it keeps for its threads,
// which a program of one thread must watch like any other; so the mask and
// the signalfd are set with the kernel's own calls and these sets.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace linux_platform {

class SignalSet {
public:
    static constexpr std::size_t bytes = _NSIG / 8;

    void add(int sig) noexcept { words_[word(sig)] |= bit(sig); }
    void remove(int sig) noexcept { words_[word(sig)] &= ~bit(sig); }
    [[nodiscard]] bool has(int sig) const noexcept { return (words_[word(sig)] & bit(sig)) != 0; }

    friend SignalSet operator&(SignalSet a, const SignalSet& b) noexcept {
        for (std::size_t at = 0; at < word_count; ++at) a.words_[at] &= b.words_[at];
        return a;
    }
    friend SignalSet operator|(SignalSet a, const SignalSet& b) noexcept {
        for (std::size_t at = 0; at < word_count; ++at) a.words_[at] |= b.words_[at];
        return a;
    }
    [[nodiscard]] SignalSet except(const SignalSet& other) const noexcept {
        SignalSet set = *this;
        for (std::size_t at = 0; at < word_count; ++at) set.words_[at] &= ~other.words_[at];
        return set;
    }

    // The lowest signal in the set; 0 when it is empty.
    [[nodiscard]] int first() const noexcept {
        for (std::size_t at = 0; at < word_count; ++at) {
            if (words_[at] != 0) return static_cast<int>(at * word_bits) + __builtin_ctzl(words_[at]) + 1;
        }
        return 0;
    }

    [[nodiscard]] void* data() noexcept { return words_; }
    [[nodiscard]] const void* data() const noexcept { return words_; }

private:
    static constexpr std::size_t word_bits = 8 * sizeof(unsigned long);
    static constexpr std::size_t word_count = bytes / sizeof(unsigned long);

    static std::size_t word(int sig) noexcept { return static_cast<std::size_t>(sig - 1) / word_bits; }
    static unsigned long bit(int sig) noexcept { return 1UL << (static_cast<std::size_t>(sig - 1) % word_bits); }

    unsigned long words_[word_count] = {};
};

template <std::size_t count>
inline SignalSet set_of(const int (&signals)[count]) noexcept {
    SignalSet set;
    for (const int sig : signals) set.add(sig);
    return set;
}

inline SignalSet set_of(int sig) noexcept {
    SignalSet set;
    set.add(sig);
    return set;
}

// The kernel's first real-time signal, on every Linux architecture; the
// last is the last its set holds, 64, or 128 on MIPS. The first two are the
// C library's, for its threads; a program of one thread never gets them from
// it, but anyone may send them.
constexpr int first_real_time = 32;
constexpr int c_library_first = 32;
constexpr int c_library_second = 33;
constexpr int last_signal = static_cast<int>(8 * SignalSet::bytes);

// The process's signal mask, as rt_sigprocmask changes it: false when the
// kernel refuses.
inline bool change_mask(int how, const SignalSet& set, SignalSet* before = nullptr) noexcept {
    return syscall(SYS_rt_sigprocmask, how, set.data(), before != nullptr ? before->data() : nullptr,
                   SignalSet::bytes) == 0;
}

}  // namespace linux_platform
