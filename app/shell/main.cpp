#include "shell/entry.h"

int main(int argc, char **argv)
{
    return zephlow::Entry::run(argc, argv);
}
