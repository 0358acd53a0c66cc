// Stands in for libFuzzer when the build has no clang: feeds every file named on the command line
// (files of a directory too) to the target, then a fixed number of seeded random mutations of them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
std::vector<uint8_t> readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(readFile(entry.path()));
        } else if (std::filesystem::exists(arg)) {
            seeds.push_back(readFile(arg));
        }
    }
    seeds.emplace_back();
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());

    std::mt19937 rng(12345);
    const int runs = 20000;
    for (int run = 0; run < runs; ++run) {
        std::vector<uint8_t> input = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
            case 0: // flip a byte
                if (!input.empty())
                    input[rng() % input.size()] ^= uint8_t(1u << (rng() % 8));
                break;
            case 1: // insert a byte
                input.insert(input.begin() + std::ptrdiff_t(input.empty() ? 0 : rng() % (input.size() + 1)),
                             uint8_t(rng()));
                break;
            case 2: // cut the tail
                if (!input.empty())
                    input.resize(rng() % input.size());
                break;
            default: // overwrite with an extreme value
                if (!input.empty())
                    input[rng() % input.size()] = (rng() % 2) ? 0xff : 0x00;
                break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::cout << "fuzz driver: " << seeds.size() << " seeds, " << runs << " mutated runs, no crash\n";
    return 0;
}
