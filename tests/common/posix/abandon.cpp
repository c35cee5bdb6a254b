/*
 * Forks a child that leaks a FileLock and _exits, then reaps it before returning.
 */
#include "../abandon.h"

#include <sys/wait.h>
#include <unistd.h>

#include "file.h"

void dieHoldingLock(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        new FileLock(path, 1000);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}
