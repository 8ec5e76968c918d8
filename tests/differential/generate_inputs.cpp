// Writes the inputs on which a cross build must behave exactly as the native
// one: one file per case in the given folder, named for what it holds. The
// cases aim at what differs between machines: the white-space scanner's
// vector blocks (byte order, block width, alignment), the input buffer's
// edges, and the arithmetic of overflow and signs.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Case {
    std::string name;
    std::string input;
};

std::string times(std::string_view text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t n = 0; n < count; ++n) out += text;
    return out;
}

// Sixteen copies of a number: the last turn shows what it was read as.
std::string sixteen(std::string_view number) { return times(std::string(number) + " ", 16); }

// -1 to -16: each diagonal element is the lowest yet, so every turn that reads
// one shows it, and a number lost, split or gained shifts what is shown.
// `gap` stands between the first and second and the sixth and seventh.
std::string descending(std::string_view gap) {
    std::string out;
    for (int n = 1; n <= 16; ++n) {
        out += "-" + std::to_string(n);
        out += n == 1 || n == 6 ? gap : " ";
    }
    return out;
}

// A stray byte at every offset of a 64-byte blank window, at two alignments.
// The strays are white space's neighbours in value, bytes with the top bit
// set, and bytes that start or stop a number.
void stray_bytes_in_a_window(std::vector<Case>& cases) {
    const unsigned char strays[] = {0,   8,   9,   10,  13,  14,   26,   31,   32,  33,
                                    '+', '-', '0', '9', 'x', 0x80, 0x89, 0xA0, 0xFF};
    for (const std::string_view lead : {"", "+0 "}) {
        for (const unsigned char stray : strays) {
            for (std::size_t offset = 0; offset < 64; ++offset) {
                std::string window(64, ' ');
                window[offset] = static_cast<char>(stray);
                const std::string name = "window-lead" + std::to_string(lead.size()) + "-stray" +
                                         std::to_string(stray) + "-at" + std::to_string(offset);
                cases.push_back({name, std::string(lead) + window + descending(window)});
            }
        }
    }
}

// Runs of each kind of white space, of every length up to past the widest
// vector step and around every power of two up to the buffer's size and past.
void white_space_runs(std::vector<Case>& cases) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 136; ++n) lengths.push_back(n);
    for (std::size_t width = 256; width <= std::size_t{1} << 18; width *= 2) {
        for (const std::size_t n : {width - 1, width, width + 1}) lengths.push_back(n);
    }
    const std::pair<const char*, std::string_view> kinds[] = {
        {"space", " "}, {"tab", "\t"}, {"newline", "\n"}, {"crlf", "\r\n"}, {"mixed", " \t\n\v\f\r"}};
    for (const auto& [kind, unit] : kinds) {
        for (const std::size_t length : lengths) {
            std::string run = times(unit, length).substr(0, length);
            cases.push_back({"blanks-" + std::string(kind) + "-" + std::to_string(length), run + descending(run)});
        }
    }
    // A number that starts or ends where a read does: a pipe's 64 KiB, the
    // input buffer's 256 KiB.
    for (const std::size_t edge : {std::size_t{64} << 10, std::size_t{256} << 10}) {
        for (std::size_t before = edge - 6; before <= edge + 4; ++before) {
            cases.push_back({"buffer-edge-" + std::to_string(before), std::string(before, ' ') + descending(" ")});
        }
    }
}

void overflow_and_signs(std::vector<Case>& cases) {
    const char* const numbers[] = {"0",           "-0",           "+0007",      "32767",       "32768",
                                   "-32768",      "-32769",       "65535",      "65536",       "-65536",
                                   "65537",       "2147483647",   "2147483648", "-2147483648", "-2147483649",
                                   "4294967295",  "-4294967295",  "4294967296", "-4294967296", "42949672950",
                                   "99999999999", "-99999999999", "+-5",        "-+5",         "- 5",
                                   "+ 5",         "--5",          "-",          "+",           "0x1A",
                                   "1.5",         "12abc",        "12-5",       "-x",          "\0325",
                                   "5\0327",      "1\r2",         "-\r3",       "\r\r\r-\r\r4"};
    int n = 0;
    for (const char* number : numbers) cases.push_back({"number-" + std::to_string(n++), sixteen(number)});
    // Sign and digits up to the longest number read, and one past.
    for (const std::size_t length : {std::size_t{32766}, std::size_t{32767}, std::size_t{32768}}) {
        cases.push_back({"long-" + std::to_string(length), sixteen(std::string(length - 1, '0') + "8")});
        cases.push_back({"long-signed-" + std::to_string(length), sixteen("-" + std::string(length - 2, '0') + "8")});
    }
}

// Random runs of white space, signed numbers of up to twelve digits and, now
// and then, a byte that no reading gets past.
void random_inputs(std::vector<Case>& cases) {
    std::mt19937 random(20261222);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same inputs every run
    const auto below = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const std::string_view blanks = " \t\n\v\f\r";
    const std::string_view signs = "--+";
    const std::string_view stoppers = "x.\x1a\x80\xff";
    for (int n = 0; n < 400; ++n) {
        std::string input;
        for (std::size_t token = below(40); token > 0; --token) {
            for (std::size_t k = below(70); k > 0; --k) input += blanks[below(blanks.size())];
            if (below(50) == 0) input += stoppers[below(stoppers.size())];
            if (below(2) == 0) input += signs[below(signs.size())];
            for (std::size_t k = 1 + below(12); k > 0; --k) input += static_cast<char>('0' + below(10));
        }
        cases.push_back({"random-" + std::to_string(n), input});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<Case> cases;
    stray_bytes_in_a_window(cases);
    white_space_runs(cases);
    overflow_and_signs(cases);
    random_inputs(cases);
    for (const Case& c : cases) {
        std::ofstream file(std::string(argv[1]) + "/" + c.name, std::ios::binary);
        file << c.input;
        if (!file) {
            (void)std::fprintf(stderr, "cannot write %s\n", c.name.c_str());
            return 1;
        }
    }
    std::printf("%zu inputs\n", cases.size());
    return 0;
}
