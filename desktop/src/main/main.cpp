/*
 * Enters desktop::run, which ends the process itself and never returns.
 */
#include <run.h>

int main()
{
    desktop::run();
    return 0;
}
