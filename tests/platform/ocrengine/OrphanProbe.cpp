// Starts a job on the picture given and dies by SIGKILL while it runs, with no chance to tidy
// up. Prints the worker's process id first. Usage: tocr_orphan_probe PICTURE.bmp
#include "platform/ocrengine/TOCRDll.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    int32_t job = 0;
    if (TOCRInitialise(&job) != TOCR_OK)
        return 1;
    TOCRJOBINFO info{};
    info.JobType = TOCRJOBTYPE_DIBFILE;
    info.InputFile = argv[1];
    if (TOCRDoJob(job, &info) != TOCR_OK)
        return 1;
    DIR* proc = opendir("/proc");
    while (dirent* e = readdir(proc)) {
        char path[300], line[512] = {};
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE* f = std::fopen(path, "r");
        if (!f)
            continue;
        const size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        int pid = 0, ppid = 0;
        char comm[64] = {}, state = 0;
        if (std::sscanf(line, "%d (%63[^)]) %c %d", &pid, comm, &state, &ppid) == 4 && ppid == getpid() &&
            std::strcmp(comm, "tocr-worker") == 0)
            std::printf("%d\n", pid);
    }
    closedir(proc);
    std::fflush(stdout);
    raise(SIGKILL);
    return 0;
}
