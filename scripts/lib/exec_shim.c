/* Preloaded into Wine's 32-bit loader when it runs under the emulator. Wine starts its child processes with
 * execv of that loader, which the kernel would refuse; they go to the emulator's wrapper script instead.
 * There are no 32-bit C headers to include, hence the declarations. */

extern char** environ;
int execve(const char* path, char* const argv[], char* const envp[]);
int strcmp(const char* a, const char* b);
int unsetenv(const char* name);

int execv(const char* path, char* const argv[])
{
    return execve(strcmp(path, LOADER) == 0 ? WRAPPER : path, argv, environ);
}

/* The 64-bit programs that Wine starts, its server among them, cannot load this library. */
__attribute__((constructor)) static void StopPreloading(void)
{
    unsetenv("LD_PRELOAD");
}
