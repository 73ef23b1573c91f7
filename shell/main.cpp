/*
 * Passes the process arguments to zephrin::run and returns its exit code.
 */
#include "shell_host.h"

int main(int argc, char** argv)
{
    return zephrin::run(argc, argv);
}
