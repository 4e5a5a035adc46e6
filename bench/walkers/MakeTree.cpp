// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// halvory_make_tree <dir> [--files N] [--folders M] [--seed S]
//
// Builds a synthetic tree shaped like a user's cache folder: M folders (some hidden) nested up to
// 8 levels, N files (some hidden) of 0 to 64 KiB with real data, small files far more common than
// large ones, and one symlink per hundred files (to siblings, to "..", dangling). The same seed
// always gives the same tree. <dir> must not exist yet.

#include "SplitMix64.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxDepth = 8;
constexpr std::uint64_t kMaxFileSize = 64 * 1024;

// The same seed, the same tree.
class Random : public SplitMix64 {
public:
    using SplitMix64::SplitMix64;
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
};

// 1 in 20 files is empty; the rest are spread evenly over the powers of two up to 64 KiB.
std::uint64_t fileSize(Random& random) {
    if (random.below(20) == 0)
        return 0;
    const unsigned bits = static_cast<unsigned>(random.below(17)); // 0..16
    const std::uint64_t low = bits == 0 ? 1 : (std::uint64_t{1} << (bits - 1));
    return std::min(kMaxFileSize, low + random.below(low));
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "halvory_make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::uint64_t number(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "halvory_make_tree: not a number: %s\n", text);
        std::exit(2);
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: halvory_make_tree <dir> [--files N] [--folders M] [--seed S]\n");
        return 2;
    }
    const std::string top = argv[1];
    std::uint64_t files = 300000, folders = 20000, seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files")
            files = number(argv[i + 1]);
        else if (option == "--folders")
            folders = number(argv[i + 1]);
        else if (option == "--seed")
            seed = number(argv[i + 1]);
        else {
            std::fprintf(stderr, "halvory_make_tree: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (folders < 1)
        folders = 1;
    Random random(seed);

    // Folder 0 is the top. Each further folder hangs below an earlier one, the earliest ones the
    // most likely, so a few subtrees near the top grow large, as in a real cache folder; a parent
    // at the depth limit hands the child to its own parent.
    std::vector<std::string> paths{top};
    std::vector<int> depth{0};
    std::vector<std::uint64_t> parent{0};
    for (std::uint64_t i = 1; i < folders; ++i) {
        std::uint64_t p = random.below(random.below(i) + 1);
        while (depth[p] >= kMaxDepth)
            p = parent[p];
        const bool hidden = random.below(20) == 0;
        paths.push_back(paths[p] + (hidden ? "/.d" : "/d") + std::to_string(i));
        depth.push_back(depth[p] + 1);
        parent.push_back(p);
    }

    // Files land in folders unevenly: half spread evenly, half in the first eighth of the folders.
    std::vector<std::vector<std::uint64_t>> filesIn(folders);
    for (std::uint64_t f = 0; f < files; ++f) {
        const std::uint64_t folder = random.below(2) ? random.below(folders) : random.below(folders / 8 + 1);
        filesIn[folder].push_back(f);
    }

    for (const std::string& path : paths)
        if (mkdir(path.c_str(), 0755) != 0)
            fail("mkdir " + path);

    static char data[kMaxFileSize];
    std::memset(data, 'c', sizeof data);
    std::uint64_t bytes = 0, links = 0;
    for (std::uint64_t folder = 0; folder < folders; ++folder) {
        const int dir = open(paths[folder].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            fail("open " + paths[folder]);
        for (const std::uint64_t f : filesIn[folder]) {
            const bool hidden = random.below(10) == 0;
            const std::string name = (hidden ? ".f" : "f") + std::to_string(f) + ".dat";
            const std::uint64_t size = fileSize(random);
            const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                fail("create " + name);
            if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))
                fail("write " + name);
            close(fd);
            bytes += size;
            if (random.below(100) == 0) {
                static const char* const targets[] = {"..", "/nonexistent/halvory", nullptr};
                const char* target = targets[random.below(3)];
                const std::string link = "link" + std::to_string(f);
                if (symlinkat(target ? target : name.c_str(), dir, link.c_str()) != 0)
                    fail("symlink " + link);
                ++links;
            }
        }
        close(dir);
    }
    std::printf("tree %s: %llu folders, %llu files (%llu bytes of data), %llu symlinks, seed %llu\n", top.c_str(),
                static_cast<unsigned long long>(folders), static_cast<unsigned long long>(files),
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(links),
                static_cast<unsigned long long>(seed));
    return 0;
}
