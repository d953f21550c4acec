// Runs the fuzz target once over every file of a folder (the seed corpus),
// for builds without libFuzzer. Fails when the folder holds no seeds.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    LLVMFuzzerInitialize(&argc, &argv);
    DIR *dir = opendir(argv[1]);
    if (!dir) return 1;
    int count = 0;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string path = std::string(argv[1]) + "/" + e->d_name;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        std::vector<uint8_t> data;
        int c;
        while ((c = std::fgetc(f)) != EOF) data.push_back(uint8_t(c));
        std::fclose(f);
        LLVMFuzzerTestOneInput(data.data(), data.size());
        count++;
    }
    closedir(dir);
    std::printf("%d seeds run\n", count);
    return count > 0 ? 0 : 1;
}
